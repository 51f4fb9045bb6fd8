/* Prints a message from the installed catalogues through the installed library. */
#include <qx/qxvcomn.h>

int main(void) {
  ToggleSTDOUTOption(1);
  QXmsgf(2, __LINE__, "consumer", QX_STS_SUCCESS, QX_MSGF_LINE);
  return 0;
}
