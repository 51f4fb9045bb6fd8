// The exported C entry points of the SDS family. They hold no logic of their
// own: buffers handed over as a bare pointer are read with the header's total
// length as their capacity.
#include "qx/sds.h"

#include <cstring>

#include "sds/buffer_format.h"
#include "sds/buffer_ops.h"
#include "sds/host_form.h"
#include "sds/list.h"

using namespace qx::sds;

extern "C" {

SDS_LIST* SdsInitList(void) { return init_list(); }

unsigned int SdsFreeList(SDS_LIST* list) { return free_list(list); }

unsigned int SdsAddListEntry(SDS_LIST* list, const char* name, uint32_t data_length,
                             const void* data, unsigned char type) {
  return add_list_entry(list, name, data_length, data, type);
}

unsigned int SdsCreateBuffer(SDS_LIST* list, uint32_t* size, void** buffer) {
  return create_buffer(list, size, buffer);
}

unsigned int SdsFreeBuffer(void* buffer) { return free_buffer(buffer); }

unsigned int SdsHowBigIsBuffer(uint32_t* size, const void* buffer) {
  return how_big(size, buffer, kUnknownCapacity);
}

unsigned int SdsGetBufferVersion(uint32_t* version, const void* buffer) {
  return buffer_version(version, buffer);
}

unsigned int SdsAppendBufferEntry(const char* name, uint32_t data_length, const void* data,
                                  unsigned char type, void** buffer, uint32_t* size) {
  return append_entry(name, data_length, data, type, buffer, size);
}

unsigned int SdsMergeBuffers(const void* first, const void* second, uint32_t* size,
                             void** buffer) {
  return merge_buffers(first, second, size, buffer);
}

unsigned int SdsGetBufferEntry(const char* name, void* buffer, uint32_t* data_length, void** data) {
  return get_entry(name, buffer, kUnknownCapacity, data_length, data);
}

unsigned int SdsGetBufferEntries(char* name, void* buffer, uint32_t* data_length,
                                 unsigned char* type, void** data, void** cursor) {
  return get_entries(name, SIZE_MAX, buffer, kUnknownCapacity, data_length, type, data, cursor);
}

unsigned int SdsGetBufferEntriesN(char* name, uint32_t name_size, void* buffer,
                                  uint32_t* data_length, unsigned char* type, void** data,
                                  void** cursor) {
  return get_entries(name, name_size, buffer, kUnknownCapacity, data_length, type, data, cursor);
}

unsigned int SdsGetNamedBufferEntries(const char* name, void* buffer, uint32_t* data_length,
                                      unsigned char* type, void** data, void** cursor) {
  return get_named_entries(name, buffer, kUnknownCapacity, data_length, type, data, cursor);
}

uint32_t Sds_ulHost2Net(uint32_t value) { return host_to_net32(value); }
uint32_t Sds_ulNet2Host(uint32_t value) { return host_to_net32(value); }
uint16_t Sds_usHost2Net(uint16_t value) { return host_to_net16(value); }
uint16_t Sds_usNet2Host(uint16_t value) { return host_to_net16(value); }

void Sds_szHost2Net(char* text) {
  if (text) text_host_to_net(reinterpret_cast<unsigned char*>(text), std::strlen(text));
}

void Sds_Net2Host(char* text, uint32_t length) {
  if (text) text_net_to_host(reinterpret_cast<unsigned char*>(text), length);
}

}  // extern "C"
