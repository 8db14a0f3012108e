/*
 * Converts between byte strings and Qt text; Latin-1 input comes back as UTF-8, so its bytes
 * change.
 */
#include "ByteText.h"

#include <QStringDecoder>

namespace tarvelin {

QString TextFromBytes(const std::string& bytes) {
    const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Storing the result runs the lazy decoding; hasError() means nothing before that.
    QString text = utf8.decode(view);
    if (utf8.hasError())
        return QString::fromLatin1(view);
    return text;
}

std::string BytesFromText(const QString& text) {
    return text.toUtf8().toStdString();
}

} // namespace tarvelin
