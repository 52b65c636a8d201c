#include "hub/run/hub_main.hpp"

int main(int argc, char** argv) {
  return hub::hub_main(argc, argv);
}
