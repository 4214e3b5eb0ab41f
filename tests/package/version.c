/* A C99 host of the installed library: prints the version report. */
#include <quobrin/quobrin.h>
#include <stdio.h>

int main(void) {
  QuobrinChar report[512];
  uint32_t bytes = 0;
  if (GetZQDllVersion(report, sizeof report, &bytes, 1) != S_OK) return 1;
  for (uint32_t i = 0; i < bytes / sizeof *report; ++i) putchar(report[i]);
  return 0;
}
