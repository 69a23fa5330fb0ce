#include "app/main_window.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "app/root_window.hpp"
#include "base/error_log.hpp"
#include "base/file_names.hpp"
#include "branding/logo_badge.hpp"
#include "branding/window_icon.hpp"
#include "conversion/batch_job.hpp"
#include "conversion/outcome.hpp"
#include "conversion/worker_pool.hpp"
#include "converter/document_converter.hpp"
#include "platform/platform.hpp"
#include "widgets/accent_line_edit.hpp"
#include "widgets/application_key.hpp"
#include "widgets/choice_style.hpp"
#include "widgets/command_guard.hpp"
#include "widgets/drop_zone.hpp"
#include "widgets/info_windows.hpp"
#include "widgets/menu_label.hpp"
#include "widgets/message_dialogs.hpp"
#include "widgets/outline_button.hpp"
#include "widgets/rounded_button.hpp"
#include "widgets/ui_style.hpp"

namespace vellumo {
namespace {

std::atomic<int> batches_alive{0};

// The progress row's width (the window's 700 less 24 on each side), and the room kept
// free at either end of a drop-zone caption.
constexpr int PROGRESS_WIDTH = 652;
constexpr int CAPTION_INSET = 24;

QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QFrame* frame(QWidget* parent, std::string_view color) {
  auto* f = new QFrame(parent);
  set_background(f, qcolor(color));
  return f;
}

QFrame* line(QWidget* parent, std::string_view color, int height) {
  QFrame* f = frame(parent, color);
  f->setFixedHeight(height);
  return f;
}

QLabel* label(QWidget* parent, const QString& text, const QFont& font, std::string_view fg) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  l->setTextFormat(Qt::PlainText);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, qcolor(fg));
  l->setPalette(pal);
  return l;
}

void set_text_color(QWidget* w, std::string_view color) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, qcolor(color));
  w->setPalette(pal);
}

// A section stacked under the previous one, with outer space around it.
void stack(QVBoxLayout* column, QWidget* section, int left, int right, int above) {
  column->addSpacing(above);
  auto* wrap = new QHBoxLayout;
  wrap->setContentsMargins(left, 0, right, 0);
  wrap->setSpacing(0);
  wrap->addWidget(section);
  column->addLayout(wrap);
}

// Check boxes and radio buttons: the indicator in CARD, the label's colours switching
// while the pointer is over it.
class HoverColours : public QObject {
 public:
  HoverColours(QWidget* target, QColor text, QColor hover_text)
      : QObject(target), text_(text), hover_(hover_text) {
    target->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
      auto* w = static_cast<QWidget*>(watched);
      QPalette pal = w->palette();
      pal.setColor(QPalette::WindowText, event->type() == QEvent::Enter ? hover_ : text_);
      w->setPalette(pal);
    }
    return false;
  }

 private:
  QColor text_;
  QColor hover_;
};

void style_choice(QAbstractButton* b, std::string_view fg, std::string_view bg, std::string_view hover_fg,
                  double points) {
  b->setFont(ui_font(points));
  b->setCursor(Qt::PointingHandCursor);
  // Tab reaches it and Space toggles it; a click leaves the focus where it was.
  b->setFocusPolicy(Qt::TabFocus);
  QPalette pal = b->palette();
  pal.setColor(QPalette::WindowText, qcolor(fg));
  pal.setColor(QPalette::Window, qcolor(bg));
  pal.setColor(QPalette::Base, qcolor(CARD));
  pal.setColor(QPalette::Text, qcolor(TEXT));
  pal.setColor(QPalette::Button, qcolor(bg));
  b->setPalette(pal);
  b->setStyle(choice_style());
  b->setAutoFillBackground(true);
  new HoverColours(b, qcolor(fg), qcolor(hover_fg));
}

// Posts the batch's events to the window's thread, in order. A post that finds the
// window gone throws, which stops the batch early.
class WindowSink final : public BatchSink {
 public:
  WindowSink(QPointer<QObject> target, App* app) : target_(std::move(target)), app_(app) {}

  void on_progress(int done, int total, const std::string& name) override {
    App* app = app_;
    post([app, done, total, name] { app->_on_progress(done, total, name); });
  }

  void on_done(std::vector<std::string> ok_files, std::vector<std::string> fail) override {
    App* app = app_;
    post([app, ok_files, fail] { app->_done(ok_files, fail); });
  }

 private:
  void post(const std::function<void()>& call) {
    QObject* target = target_.data();
    if (!target || !QMetaObject::invokeMethod(
                       target, [call] { run_guarded(call); }, Qt::QueuedConnection))
      throw std::runtime_error("the window is gone");
  }

  QPointer<QObject> target_;
  App* app_;
};

}  // namespace

std::unique_ptr<Converter> make_document_converter() { return std::make_unique<DocumentConverter>(); }

int App::_batches_alive() { return batches_alive.load(); }

App::App(RootWindow* root_window, const ConverterFactory& make_converter) : root(root_window) {
  _quit = [] { QCoreApplication::exit(0); };
  _md = make_converter();
  if (!_md) throw std::runtime_error("no document converter");
  _logo_img = QImage();
  _converting = false;

  root->setWindowTitle(qstr(fmt::format("{}  by {}", PRODUCT_NAME, PRODUCT_PUBLISHER)));
  root->setFixedSize(700, 680);
  set_background(root, qcolor(BG));
  root->on_close_request = [this] { run_guarded([this] { _request_exit(); }); };
  _apply_window_icon(root);

  auto* column = new QVBoxLayout(root);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _build_menu();
  _build();
  _init_pickers();
  if (HAS_DND) _setup_dnd();
}

App::~App() {
  if (root) root->on_close_request = nullptr;
}

void App::_build_menu() {
  auto* column = static_cast<QVBoxLayout*>(root->layout());
  QFrame* bar = line(root, MENU_BAR, 26);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  auto add_menu = [&](const QString& name) {
    QMenu* menu = make_styled_menu(root);
    menu->setObjectName(name);
    row->addWidget(new MenuLabel(bar, name, menu), 0, Qt::AlignVCenter);
    return menu;
  };
  auto entry = [](QMenu* menu, const QString& text, const std::function<void()>& command) {
    add_menu_command(menu, QString(text).replace("&", "&&"), [command] { run_guarded(command); });
  };

  QMenu* file = add_menu("File");
  entry(file, "Open Files  Ctrl+O", [this] { _browse(); });
  entry(file, "Open Folder(s)", [this] { _browse_folder(); });
  file->addSeparator();
  entry(file, "Clear List", [this] { _clear(); });
  file->addSeparator();
  entry(file, "Exit", [this] { _request_exit(); });

  QMenu* settings = add_menu("Settings");
  entry(settings, "Set Output Folder", [this] { _browse_out(); });
  settings->addSeparator();
  entry(settings, "Show Error Log", [this] { _open_log(); });

  QMenu* help = add_menu("Help");
  entry(help, "Help", [this] { info_windows::_show_help(root); });
  entry(help, "License & Credits", [this] { info_windows::_show_license(root); });
  help->addSeparator();
  entry(help, qstr(fmt::format("About {}", PRODUCT_NAME)), [this] { info_windows::_show_about(root); });
  row->addStretch(1);
  column->addWidget(bar);

  new ApplicationKey(root, Qt::CTRL | Qt::Key_O, [this] { run_guarded([this] { _browse(); }); });
}

void App::_build() {
  auto* column = static_cast<QVBoxLayout*>(root->layout());

  // 2. Header.
  QFrame* hdr = frame(root, CARD);
  auto* hdr_column = new QVBoxLayout(hdr);
  hdr_column->setContentsMargins(0, 0, 0, 0);
  hdr_column->setSpacing(0);
  hdr_column->addWidget(line(hdr, ACCENT, 3));
  QFrame* hdr_inner = frame(hdr, CARD);
  auto* inner = new QHBoxLayout(hdr_inner);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(0);
  _logo_img = _make_logo_badge();
  if (!_logo_img.isNull()) {
    auto* badge = new QLabel(hdr_inner);
    badge->setObjectName("logo_badge");
    badge->setPixmap(QPixmap::fromImage(_logo_img));
    set_background(badge, qcolor(CARD));
    inner->addWidget(badge, 0, Qt::AlignVCenter);
    inner->addSpacing(16);
  }
  QFrame* title_col = frame(hdr_inner, CARD);
  auto* titles = new QVBoxLayout(title_col);
  titles->setContentsMargins(0, 0, 0, 0);
  titles->setSpacing(0);
  titles->addWidget(label(title_col, qstr(PRODUCT_NAME), ui_font(20, true), ACCENT), 0, Qt::AlignLeft);
  titles->addWidget(label(title_col, "Convert documents to Markdown easily", ui_font(9), DIM), 0,
                    Qt::AlignLeft);
  inner->addWidget(title_col, 0, Qt::AlignVCenter);
  inner->addStretch(1);
  inner->addWidget(label(hdr_inner, qstr(fmt::format("v{}", PRODUCT_VERSION)), ui_font(8), BORDER), 0,
                   Qt::AlignTop | Qt::AlignRight);
  auto* inner_wrap = new QHBoxLayout;
  inner_wrap->setContentsMargins(22, 14, 22, 14);
  inner_wrap->addWidget(hdr_inner);
  hdr_column->addLayout(inner_wrap);
  column->addWidget(hdr);

  // 3. Drop zone.
  QFrame* dz_frame = frame(root, BG);
  auto* dz_row = new QHBoxLayout(dz_frame);
  dz_row->setContentsMargins(0, 0, 0, 0);
  drop_zone = new DropZone(dz_frame, 652, 148);
  dz_row->addWidget(drop_zone, 0, Qt::AlignHCenter);
  _dz_icon =
      drop_zone->create_symbol({326, 52}, QString::fromUtf8("\U0001F4C4"), emoji_font(26), qcolor(BORDER));
  _dz_main = drop_zone->create_text({326, 98}, HAS_DND ? "Drop files here" : "No files selected yet",
                                    ui_font(12, true), qcolor(DIM));
  _dz_sub = drop_zone->create_text({326, 122}, HAS_DND ? "or select below" : "", ui_font(9), qcolor(BORDER));
  drop_zone->set_item_width(_dz_main, 652 - 2 * CAPTION_INSET);
  stack(column, dz_frame, 24, 24, 20);

  // 4. Selection buttons.
  QFrame* btn_row = frame(root, BG);
  auto* buttons = new QHBoxLayout(btn_row);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(0);
  _btn_file = new RoundedButton(btn_row, "Select Files", [this] { _browse(); },
                                {.bg_color = qcolor(SURF),
                                 .fg_color = qcolor(TEXT),
                                 .hover_color = qcolor(BORDER),
                                 .font = ui_font(10),
                                 .width = 150,
                                 .height = 38,
                                 .radius = 10,
                                 .parent_bg = qcolor(BG)});
  _btn_dir = new RoundedButton(btn_row, "Select Folder(s)", [this] { _browse_folder(); },
                               {.bg_color = qcolor(SURF),
                                .fg_color = qcolor(TEXT),
                                .hover_color = qcolor(BORDER),
                                .font = ui_font(10),
                                .width = 160,
                                .height = 38,
                                .radius = 10,
                                .parent_bg = qcolor(BG)});
  _btn_clear = new OutlineButton(btn_row, "Clear List", [this] { _clear(); },
                                 {.color = qcolor(DIM),
                                  .hover_color = qcolor(RED),
                                  .font = ui_font(10),
                                  .width = 100,
                                  .height = 38,
                                  .radius = 10,
                                  .parent_bg = qcolor(BG)});
  buttons->addWidget(_btn_file);
  buttons->addSpacing(10);
  buttons->addWidget(_btn_dir);
  buttons->addStretch(1);
  buttons->addWidget(_btn_clear);
  stack(column, btn_row, 24, 24, 14);

  // 5, 6. Options.
  auto option_row = [&](const QString& text, bool checked, int above) {
    QFrame* row = frame(root, BG);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* box = new QCheckBox(text, row);
    box->setChecked(checked);
    style_choice(box, DIM, BG, TEXT, 9);
    layout->addWidget(box);
    layout->addStretch(1);
    stack(column, row, 28, 28, above);
    return box;
  };
  _recursive_box = option_row("Include subfolders (up to 3 levels deep)", true, 6);
  _embed_box = option_row("Embed images (for wikis/note apps, not for AI, much larger files)", false, 4);

  // 7. Output panel.
  QFrame* out_wrap = frame(root, SURF);
  auto* wrap_column = new QVBoxLayout(out_wrap);
  wrap_column->setContentsMargins(0, 0, 0, 0);
  wrap_column->setSpacing(0);
  wrap_column->addWidget(line(out_wrap, ACCENT, 1));
  QFrame* out = frame(out_wrap, SURF);
  auto* out_column = new QVBoxLayout(out);
  out_column->setContentsMargins(16, 12, 16, 12);
  out_column->setSpacing(0);
  out_column->addWidget(label(out, "Output Folder", ui_font(9, true), ACCENT), 0, Qt::AlignLeft);
  _same_radio = new QRadioButton("Save in source file folder", out);
  style_choice(_same_radio, TEXT, SURF, TEXT, 10);
  out_column->addSpacing(6);
  out_column->addWidget(_same_radio, 0, Qt::AlignLeft);
  QFrame* row2 = frame(out, SURF);
  auto* custom = new QHBoxLayout(row2);
  custom->setContentsMargins(0, 0, 0, 0);
  custom->setSpacing(0);
  _custom_radio = new QRadioButton("Use custom output folder:", row2);
  style_choice(_custom_radio, TEXT, SURF, TEXT, 10);
  auto* group = new QButtonGroup(root);
  group->addButton(_same_radio);
  group->addButton(_custom_radio);
  _same_radio->setChecked(true);
  // One Tab stop for the pair, on the choice that holds (the arrow keys move between them).
  QObject::connect(group, &QButtonGroup::buttonToggled, root,
                   [](QAbstractButton* b, bool on) { b->setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus); });
  _custom_radio->setFocusPolicy(Qt::NoFocus);
  QObject::connect(_same_radio, &QRadioButton::clicked, root, [this] { _toggle(); });
  QObject::connect(_custom_radio, &QRadioButton::clicked, root, [this] { _toggle(); });
  dir_entry = new AccentLineEdit(row2, qcolor(TEXT), qcolor(CARD), qcolor(DIM), qcolor(ACCENT));
  dir_entry->setFont(ui_font(9));
  dir_entry->setFixedWidth(QFontMetrics(dir_entry->font()).horizontalAdvance(QChar('0')) * 22 + 6);
  dir_entry->setEnabled(false);
  dir_pick = new RoundedButton(row2, "...", [this] { _browse_out(); },
                               {.bg_color = qcolor(CARD),
                                .fg_color = qcolor(TEXT),
                                .hover_color = qcolor(BORDER),
                                .font = ui_font(9),
                                .width = 40,
                                .height = 28,
                                .radius = 8,
                                .parent_bg = qcolor(SURF)});
  dir_pick->set_state("disabled");
  custom->addWidget(_custom_radio);
  custom->addSpacing(6);
  custom->addWidget(dir_entry);
  custom->addSpacing(6);
  custom->addWidget(dir_pick);
  custom->addStretch(1);
  out_column->addSpacing(4);
  out_column->addWidget(row2);
  wrap_column->addWidget(out);
  stack(column, out_wrap, 24, 24, 16);

  // 8. Start.
  QFrame* conv_frame = frame(root, BG);
  auto* conv_row = new QHBoxLayout(conv_frame);
  conv_row->setContentsMargins(0, 0, 0, 0);
  conv_btn = new RoundedButton(conv_frame, "Start Conversion", [this] { _convert(); },
                               {.bg_color = qcolor(ACCENT),
                                .fg_color = qcolor(BG),
                                .hover_color = qcolor(GOLD2),
                                .font = ui_font(13, true),
                                .width = 652,
                                .height = 48,
                                .radius = 12,
                                .parent_bg = qcolor(BG)});
  conv_row->addWidget(conv_btn, 0, Qt::AlignHCenter);
  stack(column, conv_frame, 24, 24, 18);

  // 9. Progress.
  QFrame* prog_outer = frame(root, BG);
  auto* prog = new QVBoxLayout(prog_outer);
  prog->setContentsMargins(0, 0, 0, 0);
  prog->setSpacing(0);
  _prog_bar = new QProgressBar(prog_outer);
  _prog_bar->setRange(0, 100);
  _prog_bar->setValue(0);
  _prog_bar->setTextVisible(false);
  _prog_bar->setFixedHeight(7);
  _prog_bar->setStyleSheet(QString("QProgressBar { background: %1; border: none; }"
                                   "QProgressBar::chunk { background: %2; border: none; }")
                               .arg(qcolor(CARD).name(), qcolor(ACCENT).name()));
  prog->addWidget(_prog_bar);
  prog->addSpacing(3);
  _prog_lbl = label(prog_outer, "", ui_font(8), DIM);
  _prog_lbl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  prog->addWidget(_prog_lbl);
  stack(column, prog_outer, 24, 24, 10);

  // 10. Status bar, attached to the bottom edge.
  column->addStretch(1);
  QFrame* bar = line(root, CARD, 30);
  auto* bar_column = new QVBoxLayout(bar);
  bar_column->setContentsMargins(0, 0, 0, 0);
  bar_column->setSpacing(0);
  bar_column->addWidget(line(bar, BORDER, 1));
  status_lbl = label(bar, "Ready.", ui_font(9), DIM);
  status_lbl->setAlignment(Qt::AlignCenter);
  bar_column->addWidget(status_lbl, 1);
  column->addWidget(bar);
}

std::string App::out_mode() const { return _custom_radio->isChecked() ? "custom" : "same"; }
void App::set_out_mode(std::string_view mode) {
  (mode == "custom" ? _custom_radio : _same_radio)->setChecked(true);
}
std::string App::out_dir() const { return dir_entry->text().toStdString(); }
void App::set_out_dir(const std::string& folder) { dir_entry->setText(QString::fromStdString(folder)); }
bool App::recursive_var() const { return _recursive_box->isChecked(); }
void App::set_recursive(bool on) { _recursive_box->setChecked(on); }
bool App::embed_images_var() const { return _embed_box->isChecked(); }
void App::set_embed_images(bool on) { _embed_box->setChecked(on); }
QString App::status_var() const { return status_lbl->text(); }

void App::_toggle() {
  const bool custom = out_mode() == "custom";
  dir_entry->setEnabled(custom);
  dir_pick->set_state(custom ? "normal" : "disabled");
}

void App::_open_log() {
  std::error_code ec;
  if (std::filesystem::exists(fs_path(LOG), ec)) {
    if (!platform::open_with_default_program(LOG))
      _notify("Error Log", qstr(fmt::format("The error log could not be opened.\n\n{}", LOG)), "warning");
    return;
  }
  _notify("Error Log", "No error log found.", "info");
}

void App::_clear() {
  files.clear();
  drop_zone->set_item_color(_dz_icon, qcolor(BORDER));
  drop_zone->set_item_text(_dz_main, HAS_DND ? "Drop files here" : "No files selected yet");
  drop_zone->set_item_color(_dz_main, qcolor(DIM));
  drop_zone->set_item_text(_dz_sub, HAS_DND ? "or select below" : "");
  drop_zone->set_item_color(_dz_sub, qcolor(BORDER));
  drop_zone->highlight(false);
  _status("Ready.");
}

void App::_set_files(std::vector<std::string> paths) {
  files = std::move(paths);
  drop_zone->highlight(false);
  drop_zone->set_item_color(_dz_icon, qcolor(ACCENT));
  const std::size_t n = files.size();
  if (n == 1) {
    drop_zone->set_item_text(_dz_main, qstr(file_name(files.front())));
    drop_zone->set_item_text(_dz_sub, "1 file ready");
  } else {
    drop_zone->set_item_text(_dz_main, qstr(fmt::format("{} files selected", n)));
    drop_zone->set_item_text(_dz_sub, qstr(fmt::format("{} files ready", n)));
  }
  drop_zone->set_item_color(_dz_main, qcolor(TEXT));
  drop_zone->set_item_color(_dz_sub, qcolor(ACCENT));
  _status(qstr(fmt::format("{} file(s) loaded.", n)), DIM);
}

void App::_on_progress(int done, int total, const std::string& name) {
  const int percent = total > 0 ? static_cast<int>(static_cast<long long>(done) * 100 / total) : 0;
  _prog_bar->setRange(0, 100);
  _prog_bar->setValue(percent);
  // A long name loses its middle, not its end: the extension stays in view.
  const QString lead = "Processing: ";
  const QFontMetrics metrics(_prog_lbl->font());
  _prog_lbl->setText(lead + metrics.elidedText(qstr(file_name(name)), Qt::ElideMiddle,
                                               PROGRESS_WIDTH - metrics.horizontalAdvance(lead)));
  set_text_color(_prog_lbl, DIM);
  conv_btn->set_text(qstr(fmt::format("Converting {}/{}...", done, total)));
  _status("Your files. Your device. AI-ready Markdown.", ACCENT);
}

void App::_reset_progress() {
  _prog_bar->setValue(0);
  _prog_lbl->setText("");
  set_text_color(_prog_lbl, DIM);
}

void App::_status(const QString& msg, std::string_view color) {
  status_lbl->setText(msg);
  set_text_color(status_lbl, color);
}

void App::_convert() {
  if (files.empty()) {
    _notify("No Files", "Please select file(s) first.", "warning");
    return;
  }
  std::optional<std::string> out;
  if (out_mode() == "custom") {
    const std::string folder = dir_entry->text().trimmed().toStdString();
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(fs_path(folder), ec)) {
      _notify("Error", "Please set a valid output folder.", "error");
      return;
    }
    out = folder;
  }
  const ConverterOptions options{true, embed_images_var()};
  conv_btn->set_state("disabled");
  conv_btn->set_text("Converting...");
  _status("Converting...", ACCENT);
  _converting = true;
  ++batches_alive;
  // Detached: nothing waits for the worker, and it never keeps the process alive.
  std::thread([this, batch = files, out, options, target = QPointer<QObject>(root)] {
    {
      WindowSink sink(target, this);
      // The real converter runs in isolated worker processes when they are installed;
      // a converter put in place of it (as the tests do) runs here.
      const std::string worker = _default_worker_program();
      if (dynamic_cast<DocumentConverter*>(_md.get()) && !worker.empty()) {
        PoolSettings settings;
        settings.program = worker;
        settings.workers = _workers_for(batch, _default_worker_count());
        settings.threads = _default_worker_count();
        WorkerPool pool(settings);
        BatchJob job(pool, sink, _converting);
        job._run(batch, out, options);
      } else {
        BatchJob job(*_md, sink, _converting);
        job._run(batch, out, options);
      }
    }
    --batches_alive;  // the worker's very last touch of anything shared
  }).detach();
}

void App::_done(const std::vector<std::string>& ok_files, const std::vector<std::string>& fail) {
  conv_btn->set_state("normal");
  conv_btn->set_text("Start Conversion");
  _reset_progress();
  _clear();
  const BatchOutcome outcome = batch_outcome(ok_files, fail);
  _status(QString::fromStdString(outcome.status), outcome.color);
  _notify(QString::fromStdString(outcome.title), QString::fromStdString(outcome.message), outcome.kind);
}

void App::_request_exit() {
  if (_converting &&
      !_confirm("Conversion in progress",
                "A conversion is still running.\n\nQuitting now may leave an incomplete output file "
                "behind.\nQuit anyway?"))
    return;
  if (_quit) _quit();
}

void App::_notify(const QString& title, const QString& message, std::string_view kind, QWidget* parent) {
  dialogs::notify(parent ? parent : root, title, message, kind);
}

bool App::_confirm(const QString& title, const QString& message, QWidget* parent) {
  return dialogs::confirm(parent ? parent : root, title, message);
}

}  // namespace vellumo
