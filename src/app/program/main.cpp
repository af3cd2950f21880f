// Program entry of the real game on the SDL backend.
#include "app/app_state.h"

int main(int argc, char **argv) {
  (void)argc;
  (void)argv;
  return 0;
}
