// The exported C entry points of the SDS family. They hold no logic of their
// own: buffers handed over as a bare pointer are read with the header's total
// length as their capacity.
#include "qx/sds.h"

#include <cstring>

#include "sds/buffer_format.h"
#include "sds/buffer_ops.h"
#include "sds/host_form.h"
#include "sds/list.h"
#include "common/boundary.h"

using namespace qx::sds;

extern "C" {

// The list block comes with its first chunk, so a new list costs one allocation, and entries added
// later often need none of their own.
SDS_LIST* SdsInitList(void) try { return init_list(); } QX_BOUNDARY_FAILS(nullptr)

unsigned int SdsFreeList(SDS_LIST* list) try { return free_list(list); } QX_BOUNDARY_FAILS(SDS_RC_NO_MEMORY)

unsigned int SdsAddListEntry(SDS_LIST* list, const char* name, uint32_t data_length,
                             const void* data, unsigned char type) try {
  // The list is checked before the arguments, so a null list gives kNullList even when the name or
  // data is also null; the entry is stored already in network form, with integers big-endian and
  // text translated.
  return add_list_entry(list, name, data_length, data, type);
} QX_BOUNDARY_FAILS(SDS_RC_NO_MEMORY)

unsigned int SdsCreateBuffer(SDS_LIST* list, uint32_t* size, void** buffer) try {
  // Turns the list's network-form entries into one buffer; the list itself is still the caller's
  // to free.
  return create_buffer(list, size, buffer);
} QX_BOUNDARY_FAILS(SDS_RC_NO_MEMORY)

unsigned int SdsFreeBuffer(void* buffer) try { return free_buffer(buffer); } QX_BOUNDARY_FAILS(SDS_RC_NO_MEMORY)

unsigned int SdsHowBigIsBuffer(uint32_t* size, const void* buffer) try {
  // A bare pointer carries no size, so the header's total stands in for the capacity here and in
  // every read below.
  return how_big(size, buffer, kUnknownCapacity);
} QX_BOUNDARY_FAILS(SDS_RC_NO_MEMORY)

unsigned int SdsGetBufferVersion(uint32_t* version, const void* buffer) try {
  return buffer_version(version, buffer);
} QX_BOUNDARY_FAILS(SDS_RC_NO_MEMORY)

unsigned int SdsAppendBufferEntry(const char* name, uint32_t data_length, const void* data,
                                  unsigned char type, void** buffer, uint32_t* size) try {
  return append_entry(name, data_length, data, type, buffer, size);
} QX_BOUNDARY_FAILS(SDS_RC_NO_MEMORY)

unsigned int SdsMergeBuffers(const void* first, const void* second, uint32_t* size,
                             void** buffer) try {
  return merge_buffers(first, second, size, buffer);
} QX_BOUNDARY_FAILS(SDS_RC_NO_MEMORY)

unsigned int SdsGetBufferEntry(const char* name, void* buffer, uint32_t* data_length, void** data) try {
  return get_entry(name, buffer, kUnknownCapacity, data_length, data);
} QX_BOUNDARY_FAILS(SDS_RC_NO_MEMORY)

unsigned int SdsGetBufferEntries(char* name, void* buffer, uint32_t* data_length,
                                 unsigned char* type, void** data, void** cursor) try {
  // SIZE_MAX as the name capacity leaves no name too long, so the caller's name area must hold
  // every name the buffer may contain.
  return get_entries(name, SIZE_MAX, buffer, kUnknownCapacity, data_length, type, data, cursor);
} QX_BOUNDARY_FAILS(SDS_RC_NO_MEMORY)

unsigned int SdsGetBufferEntriesN(char* name, uint32_t name_size, void* buffer,
                                  uint32_t* data_length, unsigned char* type, void** data,
                                  void** cursor) try {
  // The caller's name_size takes the place of SIZE_MAX, so a name that does not fit gives
  // kNameTooLong.
  return get_entries(name, name_size, buffer, kUnknownCapacity, data_length, type, data, cursor);
} QX_BOUNDARY_FAILS(SDS_RC_NO_MEMORY)

unsigned int SdsGetNamedBufferEntries(const char* name, void* buffer, uint32_t* data_length,
                                      unsigned char* type, void** data, void** cursor) try {
  return get_named_entries(name, buffer, kUnknownCapacity, data_length, type, data, cursor);
} QX_BOUNDARY_FAILS(SDS_RC_NO_MEMORY)

uint32_t Sds_ulHost2Net(uint32_t value) try { return host_to_net32(value); } QX_BOUNDARY_FAILS(0u)
uint32_t Sds_ulNet2Host(uint32_t value) try { return host_to_net32(value); } QX_BOUNDARY_FAILS(0u)
uint16_t Sds_usHost2Net(uint16_t value) try { return host_to_net16(value); } QX_BOUNDARY_FAILS(uint16_t{0})
uint16_t Sds_usNet2Host(uint16_t value) try { return host_to_net16(value); } QX_BOUNDARY_FAILS(uint16_t{0})

void Sds_szHost2Net(char* text) try {
  // strlen bounds the text, so its NUL stays as it is; on an EBCDIC host unprintable codes become
  // spaces and cannot be brought back.
  if (text) text_host_to_net(reinterpret_cast<unsigned char*>(text), std::strlen(text));
} QX_BOUNDARY_RETURNS

void Sds_Net2Host(char* text, uint32_t length) try {
  // The count, not a NUL, bounds the text, so bytes after an inner NUL are translated too.
  if (text) text_net_to_host(reinterpret_cast<unsigned char*>(text), length);
} QX_BOUNDARY_RETURNS

}  // extern "C"
