// Build step: writes the multi-size icon file, and optionally the desktop icons in the
// hicolor theme sizes, all drawn by the application's own icon renderer.
//   vellumo-make-icon ICO_PATH [ICO_COPY...] [--hicolor DIR NAME]
#include <QGuiApplication>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "branding/app_icon.hpp"
#include "branding/icon_design.hpp"

namespace {
constexpr int HICOLOR_SIZES[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};
}

int main(int argc, char** argv) {
  // Qt removes the options it recognises itself from argc and argv here, so the loop below sees
  // only the rest.
  QGuiApplication app(argc, argv);
  std::vector<std::string> icos;
  std::string hicolor_dir, icon_name;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The bound makes sure both values exist before i moves past them.
    if (arg == "--hicolor" && i + 2 < argc) {
      hicolor_dir = argv[++i];
      icon_name = argv[++i];
    } else {
      icos.push_back(arg);
    }
  }
  if (icos.empty()) {
    std::fprintf(stderr, "usage: vellumo-make-icon ICO_PATH [ICO_COPY...] [--hicolor DIR NAME]\n");
    return 2;
  }
  try {
    for (const std::string& path : icos) {
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      vellumo::_make_app_ico(path);
    }
    // These are drawn directly and not taken from the icon file, which lacks sizes 22 and 512.
    // Size 16 goes to DIR/16x16/apps/NAME.png.
    for (int size : HICOLOR_SIZES) {
      if (hicolor_dir.empty()) break;
      const std::string folder =
          hicolor_dir + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
      std::filesystem::create_directories(folder);
      const std::string file = folder + "/" + icon_name + ".png";
      // save reports failure through its return value; throwing sends it to the handler below,
      // which ends the run with exit code 1 and leaves files already written in place.
      if (!vellumo::icon_design::render_icon_frame(size).save(QString::fromStdString(file), "PNG"))
        throw std::runtime_error("cannot write " + file);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vellumo-make-icon: %s\n", e.what());
    return 1;
  }
  return 0;
}
