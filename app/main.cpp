// The desktop app's entry: its run, and nothing else.

#include "app/run/run_app.hpp"

int main() {
  app::run_app();
}
