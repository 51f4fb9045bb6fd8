/* A C program that uses the library through its public interface only. */
#include <stdio.h>
#include <string.h>

#include "qx/qxvcomn.h"

int main(void) {
  QX_MSGBLOCK block;
  memset(&block, 0, sizeof block);
  block.code = QX_STS_SUCCESS;
  if (qximsgv("c_api_smoke", __LINE__, &block, NULL, 2) != QX_STS_SUCCESS) {
    fprintf(stderr, "qximsgv failed: %.80s\n", block.text);
    return 1;
  }
  if (strncmp(block.text, "%QXSTS-S-NORMAL", 15) != 0) {
    fprintf(stderr, "unexpected text: %.80s\n", block.text);
    return 1;
  }
  if (DbgWrite("%s", "") != 0 || qxisdb() != 0) return 1;
  puts("c_api_smoke: ok");
  return 0;
}
