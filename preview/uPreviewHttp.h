#pragma once
// The HTTP side of the game preview: files of one folder, under a secret first path
// segment, to the browser on this machine only.
#include <QAbstractHttpServer>
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

class QTcpServer;

// A byte range of a file of `size` bytes, from a "Range" header.
struct TByteRange {
    qint64 first = 0;
    qint64 last = 0;  // inclusive
};

enum class TRangeAnswer { Whole, Part, Unsatisfiable };

// What to send for `header` ("bytes=0-99", "bytes=100-", "bytes=-100"): the whole file when
// there is no header or one this server does not take (several ranges, another unit,
// malformed), a part, or "not satisfiable" (416).
TRangeAnswer ParseByteRange(const QByteArray &header, qint64 size, TByteRange &range);

// Content type sent for a file name, by extension in any letter case.
QByteArray PreviewContentType(const QString &fileName);

// The file inside `root` (a canonical folder path) that `encodedPath` (the request's path,
// percent-encoded) names under "/token/", or nothing: wrong or missing token, "." or
// ".." segments (also percent-encoded), empty segments, folders, and files whose real
// path lies outside root (links out of it).
std::optional<QString> ResolvePreviewFile(const QString &root, const QString &token,
                                          const QByteArray &encodedPath);

class TPreviewHttp : public QAbstractHttpServer {
public:
    explicit TPreviewHttp(QObject *parent = nullptr);

    // Listens on 127.0.0.1 at port (0: any free port); the port taken, or 0 with
    // errorText set.
    quint16 listenLocal(quint16 port, QString &errorText);
    quint16 port() const { return fPort; }

    // The folder answered from; empty answers every request with 404.
    void setRoot(const QString &folder);
    void setToken(const QString &token) { fToken = token; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    QString fRoot;  // canonical, without trailing separator
    QString fToken;
    quint16 fPort = 0;
};
