// Vellumo: the desktop application.
#include "app/startup.hpp"

int main(int argc, char** argv) { return vellumo::run_application(argc, argv); }
