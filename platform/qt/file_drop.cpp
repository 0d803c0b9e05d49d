// An event filter that turns the drop of one local file into its native name.
#include "platform/qt/file_drop.h"

#include <QByteArray>
#include <QDropEvent>
#include <QList>
#include <QMimeData>
#include <QObject>
#include <QUrl>
#include <QWidget>

#include <optional>
#include <string>
#include <utility>

namespace platform {
namespace {

// The one local file a drag carries; nothing for several files or a remote address.
std::optional<std::filesystem::path> DroppedFile(const QMimeData* data) {
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1) return std::nullopt;
  const QUrl& url = urls.first();
  if (!url.isLocalFile() || !url.host().isEmpty()) return std::nullopt;
  // The percent-encoded path carries the name's bytes; decoding it as text would turn
  // bytes that are not UTF-8 into replacement characters and name another file.
  const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  if (bytes.isEmpty()) return std::nullopt;
  return std::filesystem::path(
      std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

class FileDropFilter : public QObject {
 public:
  FileDropFilter(QWidget* target, std::function<void(const std::filesystem::path&)> dropped)
      : QObject(target), dropped_(std::move(dropped)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool drag = event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove;
    if (!drag && event->type() != QEvent::Drop) return QObject::eventFilter(watched, event);
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* data = drop->mimeData();
    // Text without addresses is the text box's own business.
    if (data == nullptr || !data->hasUrls()) return false;
    const std::optional<std::filesystem::path> file = DroppedFile(data);
    if (!file) {
      drop->ignore();  // several files, or no local one: not a name for the box
      return true;
    }
    drop->acceptProposedAction();
    if (!drag) dropped_(*file);
    return true;
  }

 private:
  std::function<void(const std::filesystem::path&)> dropped_;
};

}  // namespace

void AcceptFileDrop(QWidget* target, std::function<void(const std::filesystem::path&)> dropped) {
  target->setAcceptDrops(true);
  target->installEventFilter(new FileDropFilter(target, std::move(dropped)));
}

}  // namespace platform
