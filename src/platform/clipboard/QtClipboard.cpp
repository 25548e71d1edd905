/*
 * Offers our clipboard items to other programs and reads theirs, in both cases through one
 * QMimeData object. A write builds a fresh object, Put files the bytes under the MIME types of
 * their format, and setMimeData replaces the whole clipboard with it. A read gets the present
 * object and tries the names from MimeTypes in order. Put and MimeTypes must therefore name the
 * same types, or a format could be written and not found again. No state is kept between calls.
 */
#include "QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <memory>

namespace {
const QString kHtmlFormatMime = QStringLiteral("application/x-qt-windows-mime;value=\"HTML Format\"");
const QString kRtfFormatMime = QStringLiteral("application/x-qt-windows-mime;value=\"Rich Text Format\"");
const QString kTextMime = QStringLiteral("text/plain");
const QString kHtmlMime = QStringLiteral("text/html");
const QString kRtfMime = QStringLiteral("text/rtf");
const QString kEmfMime = QStringLiteral("image/x-emf");
const QString kPngMime = QStringLiteral("image/png");

// Errors carry the code 1: there is no application, hence no clipboard.
constexpr int kNoClipboard = 1;

// The cast gives null both without an application object and with a plain QCoreApplication, so
// QGuiApplication::clipboard() is not reached in either case.
QClipboard& SystemClipboard() {
  QClipboard* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                              ? QGuiApplication::clipboard()
                              : nullptr;
  if (!clipboard) throw EClipboardError("No clipboard without a running application", kNoClipboard);
  return *clipboard;
}

QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

void Put(QMimeData& data, TClipboardFormat format, const std::string& bytes) {
  switch (format) {
    case TClipboardFormat::Text:
      data.setText(QString::fromUtf8(Bytes(bytes)));
      break;
    case TClipboardFormat::Html:
      data.setData(kHtmlFormatMime, Bytes(bytes));
      // The bytes are the whole HTML Format block; a program reading text/html expects markup
      // without that header, so it gets the fragment alone.
      data.setData(kHtmlMime, Bytes(HtmlClipboardFragment(bytes)));
      break;
    case TClipboardFormat::Rtf:
      data.setData(kRtfFormatMime, Bytes(bytes));
      data.setData(kRtfMime, Bytes(bytes));
      break;
    case TClipboardFormat::EnhMetaFile:
      data.setData(kEmfMime, Bytes(bytes));
      break;
    case TClipboardFormat::Png:
      data.setData(kPngMime, Bytes(bytes));
      break;
  }
}

QStringList MimeTypes(TClipboardFormat format) {
  switch (format) {
    case TClipboardFormat::Text: return {kTextMime};
    case TClipboardFormat::Html: return {kHtmlFormatMime, kHtmlMime};
    case TClipboardFormat::Rtf: return {kRtfFormatMime, kRtfMime};
    case TClipboardFormat::EnhMetaFile: return {kEmfMime};
    case TClipboardFormat::Png: return {kPngMime};
  }
  return {};
}
}  // namespace

void TQtClipboard::SetContent(const TClipboardContent& items) {
  QClipboard& clipboard = SystemClipboard();
  auto data = std::make_unique<QMimeData>();
  // Items of the same format overwrite each other, so the last one stands. An empty list still
  // hands over an object, one without formats.
  for (const auto& item : items) Put(*data, item.Format, item.Bytes);
  // The clipboard takes ownership of the object, hence release().
  clipboard.setMimeData(data.release());
}

void TQtClipboard::AddFormat(TClipboardFormat format, const std::string& bytes) {
  QClipboard& clipboard = SystemClipboard();
  auto data = std::make_unique<QMimeData>();
  // setMimeData replaces everything, so the formats already there are copied into the new object
  // first. Put runs after the copy so that its bytes win over an old entry of the same format.
  if (const QMimeData* old = clipboard.mimeData())
    for (const QString& mime : old->formats()) data->setData(mime, old->data(mime));
  Put(*data, format, bytes);
  clipboard.setMimeData(data.release());
}

bool TQtClipboard::HasFormat(TClipboardFormat format) const {
  const QMimeData* data = SystemClipboard().mimeData();
  if (!data) return false;
  if (format == TClipboardFormat::Text) return data->hasText();
  for (const QString& mime : MimeTypes(format))
    if (data->hasFormat(mime)) return true;
  return false;
}

std::string TQtClipboard::GetFormat(TClipboardFormat format) const {
  const QMimeData* data = SystemClipboard().mimeData();
  if (!data) return {};
  if (format == TClipboardFormat::Text) return data->text().toUtf8().toStdString();
  const QStringList mimes = MimeTypes(format);
  for (const QString& mime : mimes) {
    if (!data->hasFormat(mime)) continue;
    const std::string bytes = data->data(mime).toStdString();
    if (format == TClipboardFormat::Html && mime == kHtmlMime) return BuildHtmlClipboardHeader(bytes);
    return bytes;
  }
  return {};
}
