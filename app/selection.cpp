// The selection commands of the main window (file dialog, folder dialogs, output
// folder) and dropping files and folders onto the drop zone.
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <filesystem>

#include "app/main_window.hpp"
#include "app/root_window.hpp"
#include "app/selection.hpp"
#include "base/error_log.hpp"
#include "base/file_names.hpp"
#include "base/folder_scan.hpp"
#include "platform/file_dialog.hpp"
#include "platform/platform.hpp"
#include "widgets/command_guard.hpp"
#include "widgets/drop_zone.hpp"

namespace vellumo {
namespace {

std::vector<std::string> to_strings(const QStringList& list) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(list.size()));
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}

bool carries_local_files(const QMimeData* data) {
  if (!data || !data->hasUrls()) return false;
  const QList<QUrl> urls = data->urls();
  return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

// Drag-and-drop on the drop zone only: highlight while a drag is over it, and hand
// the dropped paths to the window.
class DropTarget : public QObject {
 public:
  DropTarget(App* app, QWidget* zone) : QObject(zone), app_(app) { zone->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter: {
        // A drag that is not accepted gets no leave event, so only one that will be
        // accepted may switch the highlight on.
        auto* e = static_cast<QDragEnterEvent*>(event);
        if (carries_local_files(e->mimeData())) {
          e->acceptProposedAction();
          app_->drop_zone->highlight(true);
        } else {
          e->ignore();
        }
        return true;
      }
      case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (carries_local_files(e->mimeData()))
          e->acceptProposedAction();
        else
          e->ignore();
        return true;
      }
      case QEvent::DragLeave:
        app_->drop_zone->highlight(false);
        return true;
      case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        std::vector<std::string> items;
        for (const QUrl& url : e->mimeData()->urls()) {
          const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
          items.push_back(QDir::toNativeSeparators(path).toStdString());
        }
        e->acceptProposedAction();
        run_guarded([&] { app_->_on_drop(items); });
        return true;
      }
      default:
        return false;
    }
  }

 private:
  App* app_;
};

}  // namespace

QString _file_filters() {
  const std::string_view all = platform::all_files_pattern();
  return QString(
             "Supported Files (*.pdf *.docx *.xlsx *.pptx *.html *.htm *.txt *.csv *.json *.xml *.epub "
             "*.zip);;"
             "All Files (%1)")
      .arg(QString::fromUtf8(all.data(), static_cast<qsizetype>(all.size())));
}

void App::_init_pickers() {
  _pickers.files = [](QWidget* owner) {
    return to_strings(QFileDialog::getOpenFileNames(owner, "Select Files", QString(), _file_filters()));
  };
  _pickers.folders = [](std::uintptr_t owner) {
    std::string failure;
    std::vector<std::string> folders = platform::pick_folders(owner, failure);
    if (!failure.empty()) _log("_com_pick_folders: " + failure);
    return folders;
  };
  _pickers.folder = [](QWidget* owner, const QString& title) -> std::optional<std::string> {
    const QString folder = QFileDialog::getExistingDirectory(owner, title);
    if (folder.isEmpty()) return std::nullopt;
    return folder.toStdString();
  };
}

std::vector<std::string> App::_collect_from_folder(const std::string& folder) const {
  return vellumo::_collect_from_folder(folder, recursive_var());
}

void App::_browse() {
  std::vector<std::string> chosen = _pickers.files(root);
  if (!chosen.empty()) _set_files(std::move(chosen));
}

void App::_browse_folder() {
  std::vector<std::string> folders;
  try {
    folders = _pickers.folders(platform::folder_dialog_owner(static_cast<std::uintptr_t>(root->winId())));
  } catch (...) {
    folders.clear();  // a failing picker counts as nothing chosen
  }
  if (folders.empty()) {
    std::optional<std::string> one = _pickers.folder(root, "Select Folder");
    if (!one) return;
    folders = {*one};
  }
  std::vector<std::string> found;
  for (const std::string& folder : folders) {
    std::vector<std::string> part = _collect_from_folder(folder);  // a failing scan ends the command
    found.insert(found.end(), part.begin(), part.end());
  }
  if (!found.empty()) {
    _set_files(std::move(found));
    return;
  }
  _notify("Empty Folder",
          QString("No supported files found%1.").arg(recursive_var() ? " (including subfolders)" : ""),
          "info");
}

void App::_browse_out() {
  if (std::optional<std::string> folder = _pickers.folder(root, "Choose Output Folder")) set_out_dir(*folder);
}

void App::_setup_dnd() {
  try {
    drop_zone->setAcceptDrops(true);
    new DropTarget(this, drop_zone);
  } catch (const std::exception& e) {
    _log(std::string("DnD bind failed: ") + e.what());
  }
}

void App::_on_drop(const std::vector<std::string>& items) {
  drop_zone->highlight(false);
  try {
    std::vector<std::string> found;
    for (const std::string& item : items) {
      std::error_code ec;
      if (std::filesystem::is_directory(fs_path(item), ec)) {  // follows links
        std::vector<std::string> part = _collect_from_folder(item);
        found.insert(found.end(), part.begin(), part.end());
      } else {
        found.push_back(item);
      }
    }
    if (!found.empty()) _set_files(std::move(found));
  } catch (const std::exception& e) {
    _log(std::string("Drop error: ") + e.what());
  }
}

}  // namespace vellumo
