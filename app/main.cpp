// Vellumo: the desktop application.
#include "app/startup.hpp"
#include "platform/platform.hpp"

int main(int argc, char** argv) {
  vellumo::platform::cache_time_zone();
  return vellumo::run_application(argc, argv);
}
