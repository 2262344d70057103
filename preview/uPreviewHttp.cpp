/*
 * Serves the files of one preview folder over HTTP, on the loopback address only. A GET or HEAD
 * request must name "/<token>/<relative path>". ResolvePreviewFile turns that path into a
 * canonical file inside the root, PreviewContentType picks the media type from the extension, and
 * ParseByteRange decides whether a Range header asks for part of the file. handleRequest answers
 * 405, 404, 416, 206 or 200, and every file answer carries no-store. While the root or the token
 * is empty, every request gets 404.
 */
#include "uPreviewHttp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <limits>
#include <memory>

namespace {

using Status = QHttpServerResponder::StatusCode;

bool parseNumber(const QByteArray &text, qint64 &value)
{
    // Digits only, with no sign or spaces; at most 18 digits stays below 10^18, so toLongLong
    // cannot overflow qint64.
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    value = text.toLongLong();
    return true;
}

void answerNotFound(QHttpServerResponder &responder)
{
    responder.write(QByteArrayLiteral("Not found\n"),
                    {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"}},
                    Status::NotFound);
}

} // namespace

// Whole means the header is ignored and the whole file is sent; Part fills range with 0 <= first
// <= last < size; Unsatisfiable leads to a 416. With size 1000: "bytes=0-499" gives 0..499,
// "bytes=500-" gives 500..999, "bytes=900-5000" gives 900..999, and "bytes=1000-" is
// unsatisfiable.
TRangeAnswer ParseByteRange(const QByteArray &headerIn, qint64 size, TByteRange &range)
{
    const QByteArray header = headerIn.trimmed();
    if (!header.startsWith("bytes="))
        return TRangeAnswer::Whole;
    const QByteArray spec = header.mid(6).trimmed();
    // One range is all a media element asks for; several would need a multipart answer,
    // and sending the whole file instead is allowed.
    if (spec.contains(','))
        return TRangeAnswer::Whole;
    const qsizetype dash = spec.indexOf('-');
    if (dash < 0)
        return TRangeAnswer::Whole;
    const QByteArray a = spec.left(dash).trimmed();
    const QByteArray b = spec.mid(dash + 1).trimmed();
    qint64 first = 0;
    qint64 last = 0;
    if (a.isEmpty()) {
        // The last b bytes.
        qint64 suffix = 0;
        if (!parseNumber(b, suffix))
            return TRangeAnswer::Whole;
        // "bytes=-0" and any suffix of an empty file cannot be met.
        if (suffix == 0 || size == 0)
            return TRangeAnswer::Unsatisfiable;
        // Example: size 1000 and "-200" give 800..999; a suffix longer than the file, such as
        // "-5000", gives the whole file as a part, 0..999.
        first = qMax<qint64>(0, size - suffix);
        last = size - 1;
    } else {
        if (!parseNumber(a, first))
            return TRangeAnswer::Whole;
        if (b.isEmpty()) {
            last = size - 1;
        } else {
            // A reversed range such as "5-2" is treated as malformed and the whole file is sent.
            if (!parseNumber(b, last) || last < first)
                return TRangeAnswer::Whole;
            last = qMin(last, size - 1);
        }
        // Checked after last is clamped; since first < size, last is still at least first.
        if (first >= size)
            return TRangeAnswer::Unsatisfiable;
    }
    range = {first, last};
    return TRangeAnswer::Part;
}

QByteArray PreviewContentType(const QString &fileName)
{
    static const std::pair<const char *, const char *> types[] = {
        {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json"},
        {"xml", "application/xml"},
        {"txt", "text/plain; charset=utf-8"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"svg", "image/svg+xml"},
        {"ico", "image/x-icon"},
        {"mp3", "audio/mpeg"},
        {"wav", "audio/wav"},
        {"ogg", "audio/ogg"},
        {"oga", "audio/ogg"},
        {"m4a", "audio/mp4"},
        {"aac", "audio/aac"},
        {"flac", "audio/flac"},
        {"wma", "audio/x-ms-wma"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
    };
    // The extension is the text after the last dot, compared case-insensitively: "a.PNG" maps to
    // image/png, while a name without a dot or with an unlisted extension falls through to
    // octet-stream.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QString extension = fileName.mid(dot + 1).toLower();
        for (const auto &[ext, type] : types)
            if (extension == QLatin1String(ext))
                return QByteArray(type);
    }
    return QByteArrayLiteral("application/octet-stream");
}

std::optional<QString> ResolvePreviewFile(const QString &root, const QString &token,
                                          const QByteArray &encodedPath)
{
    // An empty root or token refuses every path.
    if (root.isEmpty() || token.isEmpty())
        return std::nullopt;
    // Decoded once: "%2e%2e" is ".." and is refused as such; "%252e" stays a name.
    const QString path = QUrl::fromPercentEncoding(encodedPath);
    const QStringList segments = path.split(QLatin1Char('/'));
    // "", token, at least one name.
    if (segments.size() < 3 || !segments.at(0).isEmpty() || segments.at(1) != token)
        return std::nullopt;
    QString file = root;
    for (qsizetype i = 2; i < segments.size(); ++i) {
        const QString &s = segments.at(i);
        // An empty segment refuses "a//b" and a trailing slash; a backslash or NUL inside a
        // segment is refused too.
        if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String("..")
            || s.contains(QLatin1Char('\\')) || s.contains(QChar(0)))
            return std::nullopt;
        file += QLatin1Char('/') + s;
    }
    const QFileInfo info(file);
    // Folders and missing files are refused.
    if (!info.isFile())
        return std::nullopt;
    // A link may point anywhere; only what really lies inside the folder is answered.
    const QString real = info.canonicalFilePath();
    // fRoot is canonical (setRoot), so both paths have the same form; the trailing slash keeps a
    // sibling such as "/p2/x" out of root "/p".
    if (real.isEmpty() || !real.startsWith(root + QLatin1Char('/')))
        return std::nullopt;
    return real;
}

TPreviewHttp::TPreviewHttp(QObject *parent) : QAbstractHttpServer(parent)
{
}

quint16 TPreviewHttp::listenLocal(quint16 port, QString &errorText)
{
    // The unique_ptr frees the server only when listen fails; on success release() hands it to
    // bind.
    auto server = std::make_unique<QTcpServer>();
    // The loopback address only: nobody else on the network can reach the preview.
    if (!server->listen(QHostAddress(QHostAddress::LocalHost), port)) {
        errorText = server->errorString();
        return 0;
    }
    // Port 0 lets the system choose, and the port really bound is returned; 0 means failure, with
    // errorText set.
    fPort = server->serverPort();
    bind(server.release());
    return fPort;
}

void TPreviewHttp::setRoot(const QString &folder)
{
    // canonicalFilePath is empty for a folder that does not exist, which makes every request a
    // 404.
    fRoot = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
}

// Every path answers the request here and returns true.
bool TPreviewHttp::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Headers and body leave in separate writes; waiting for the acknowledgement of the
    // first (Nagle) would hold every file back by tens of milliseconds.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QHttpServerResponder responder = makeResponder(request, socket);
    const bool head = request.method() == QHttpServerRequest::Method::Head;
    if (request.method() != QHttpServerRequest::Method::Get && !head) {
        responder.write(QByteArrayLiteral("Only GET and HEAD\n"),
                        {{"Content-Type", "text/plain; charset=utf-8"}, {"Allow", "GET, HEAD"}},
                        Status::MethodNotAllowed);
        return true;
    }
    const std::optional<QString> path =
        ResolvePreviewFile(fRoot, fToken, request.url().path(QUrl::FullyEncoded).toUtf8());
    // An unresolved path gives a QFile with no name, but the !path check comes first, so it is
    // never opened.
    auto file = std::make_unique<QFile>(path.value_or(QString()));
    if (!path || !file->open(QIODevice::ReadOnly)) {
        answerNotFound(responder);
        return true;
    }
    const qint64 size = file->size();
    const QByteArray type = PreviewContentType(*path);
    TByteRange range;
    const TRangeAnswer answer = ParseByteRange(request.value("Range"), size, range);

    if (answer == TRangeAnswer::Unsatisfiable) {
        responder.write(QByteArray(),
                        {{"Content-Range", "bytes */" + QByteArray::number(size)},
                         {"Accept-Ranges", "bytes"}},
                        Status::RequestRangeNotSatisfiable);
        return true;
    }
    // The game is rewritten by every preview: the browser must not keep an old copy.
    if (answer == TRangeAnswer::Part) {
        // Example: size 1000 and range 800..999 give "bytes 800-999/1000" and a Content-Length of
        // 200.
        const QByteArray contentRange = "bytes " + QByteArray::number(range.first) + '-'
            + QByteArray::number(range.last) + '/' + QByteArray::number(size);
        QByteArray body;
        // HEAD gets the same headers and length with no body; GET reads the whole part into
        // memory, whereas the 200 answer streams.
        if (!head) {
            file->seek(range.first);
            body = file->read(range.last - range.first + 1);
        }
        responder.writeStatusLine(Status::PartialContent);
        responder.writeHeader("Content-Type", type);
        responder.writeHeader("Content-Length", QByteArray::number(range.last - range.first + 1));
        responder.writeHeader("Content-Range", contentRange);
        responder.writeHeader("Accept-Ranges", "bytes");
        responder.writeHeader("Cache-Control", "no-store");
        responder.writeHeader("X-Content-Type-Options", "nosniff");
        responder.writeBody(body);
        return true;
    }
    if (head) {
        // HEAD for the whole file reports the full size without reading any of it.
        responder.writeStatusLine(Status::Ok);
        responder.writeHeader("Content-Type", type);
        responder.writeHeader("Content-Length", QByteArray::number(size));
        responder.writeHeader("Accept-Ranges", "bytes");
        responder.writeHeader("Cache-Control", "no-store");
        responder.writeHeader("X-Content-Type-Options", "nosniff");
        responder.writeBody(QByteArray());
        return true;
    }
    // Streamed; the responder owns the file from here and adds its length.
    responder.write(file.release(),
                    {{"Content-Type", type},
                     {"Accept-Ranges", "bytes"},
                     {"Cache-Control", "no-store"},
                     {"X-Content-Type-Options", "nosniff"}},
                    Status::Ok);
    return true;
}

void TPreviewHttp::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Any request left to this handler gets the same uncached 404.
    QHttpServerResponder responder = makeResponder(request, socket);
    answerNotFound(responder);
}
