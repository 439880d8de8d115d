// The reader program: everything is in the sorvane_app library, so tests can drive the same code.
#include "app/program/startup.h"

int main(int argc, char** argv) {
  return sorvane::RunReader(argc, argv);
}
