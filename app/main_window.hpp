// App, the controller of the main window: it builds the window, owns the file list, the
// options, the one document converter and the converting flag, starts batches on a
// worker thread and presents their progress and outcome.
#pragma once

#include <QImage>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/constants.hpp"
#include "converter/converter.hpp"

class QCheckBox;
class QDropEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class QWidget;

namespace vellumo {

class DropZone;
class OutlineButton;
class RootWindow;
class RoundedButton;

using ConverterFactory = std::function<std::unique_ptr<Converter>()>;
// The document converter, created with no arguments.
std::unique_ptr<Converter> make_document_converter();

class App {
 public:
  // The dialogs through which the selection commands ask the user; replaceable in tests.
  struct Pickers {
    std::function<std::vector<std::string>(QWidget* owner)> files;
    std::function<std::vector<std::string>(std::uintptr_t owner)> folders;
    std::function<std::optional<std::string>(QWidget* owner, const QString& title)> folder;
  };

  explicit App(RootWindow* root, const ConverterFactory& make_converter = make_document_converter);
  virtual ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Construction steps and layout.
  void _build_menu();
  void _build();
  // Commands and presentation.
  void _toggle();
  void _open_log();
  void _clear();
  void _set_files(std::vector<std::string> paths);
  void _on_progress(int done, int total, const std::string& name);
  void _reset_progress();
  void _status(const QString& msg, std::string_view color = DIM);
  void _convert();
  void _done(const std::vector<std::string>& ok_files, const std::vector<std::string>& fail);
  void _request_exit();
  // Selection and drag-and-drop.
  void _browse();
  void _browse_folder();
  void _browse_out();
  void _init_pickers();
  void _setup_dnd();
  void _on_drop(const std::vector<std::string>& items);
  std::vector<std::string> _collect_from_folder(const std::string& folder) const;
  // Message dialogs, owned by `parent` or else by the main window.
  virtual void _notify(const QString& title, const QString& message, std::string_view kind = "info",
                       QWidget* parent = nullptr);
  virtual bool _confirm(const QString& title, const QString& message, QWidget* parent = nullptr);

  // The bound values, read from and written to their controls.
  std::string out_mode() const;  // "same" or "custom"
  void set_out_mode(std::string_view mode);
  std::string out_dir() const;
  void set_out_dir(const std::string& folder);
  bool recursive_var() const;
  void set_recursive(bool on);
  bool embed_images_var() const;
  void set_embed_images(bool on);
  QString status_var() const;

  // Batches whose worker has not yet finished its last step, in this process.
  static int _batches_alive();

  RootWindow* root;
  std::vector<std::string> files;
  std::unique_ptr<Converter> _md;
  QImage _logo_img;
  std::atomic<bool> _converting{false};

  DropZone* drop_zone = nullptr;
  int _dz_icon = 0;
  int _dz_main = 0;
  int _dz_sub = 0;
  RoundedButton* _btn_file = nullptr;
  RoundedButton* _btn_dir = nullptr;
  OutlineButton* _btn_clear = nullptr;
  QCheckBox* _recursive_box = nullptr;
  QCheckBox* _embed_box = nullptr;
  QRadioButton* _same_radio = nullptr;
  QRadioButton* _custom_radio = nullptr;
  QLineEdit* dir_entry = nullptr;
  RoundedButton* dir_pick = nullptr;
  RoundedButton* conv_btn = nullptr;
  QProgressBar* _prog_bar = nullptr;
  QLabel* _prog_lbl = nullptr;
  QLabel* status_lbl = nullptr;

  Pickers _pickers;
  std::function<void()> _quit;  // stops the event loop
};

}  // namespace vellumo
