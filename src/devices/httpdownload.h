#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Fetches one file over HTTP(S) into a folder of the user (the Downloads folder unless
// the creator names another) and reports progress in percent, the saved file's path or
// a user-facing error text. One transfer at a time: asking for another file closes the
// running transfer silently, asking again for the same one lets it go on.
//
// By default the file is always a new one: when the name is taken, "name (1).ext",
// "name (2).ext", ... is used, so a file of the user is never overwritten, and only a file
// this object created is ever removed. In a folder of the program's own the creator may
// have the file of that name replaced instead (SaveMode::Replace): the new content takes
// its place in one step, and a failed save leaves the earlier file as it was. Saved files
// are readable and writable by the user only.
//
//   auto *download = new HttpDownload(this);
//   download->name = QStringLiteral("Update");
//   connect(download, &HttpDownload::onReady, ...);   // and onError, onDownloadProgress
//   download->getData(url);                          // name from the URL's last segment
//   download->getDataAs(url, QStringLiteral("42.rdp")); // or a name of the caller's
class HttpDownload : public QObject
{
    Q_OBJECT

public:
    explicit HttpDownload(QObject *t_parent = nullptr);
    ~HttpDownload() override;

    // A label for the log lines ("Update", "RDP").
    QString name;

    // The folder files are saved in; empty (the default) means the user's Downloads
    // folder. A missing folder is created when the first file is saved.
    void setTargetFolder(const QString &t_folder);
    QString targetFolder() const;

    // What saving does when the target folder holds a file of the same name.
    enum class SaveMode {
        // Take the next free name "name (N).ext": for folders of the user.
        NewName,
        // Replace that file atomically: for folders only the program writes to.
        Replace
    };
    void setSaveMode(SaveMode t_mode);

    // The URL without what may carry a signature or a secret (query, fragment, user
    // information): the form in which download addresses are logged.
    static QString loggableUrl(const QUrl &t_url);

    // At most this many redirects are followed for one download.
    static constexpr int maxRedirects = 5;

Q_SIGNALS:
    // The file has been saved; the argument is its full path.
    void onReady(QString fileName);
    // The transfer failed or the file could not be written.
    void onError(QString errorMessage);
    // Progress of the running transfer, only while its total size is known.
    void onDownloadProgress(int percent);

public Q_SLOTS:
    // Downloads the URL given as text, saved under the decoded last segment of its path.
    void getData(QString t_path);
    // Downloads the URL given as text, saved under t_fileName (a bare file name).
    void getDataAs(const QString &t_path, const QString &t_fileName);
    // The manager's completion of a transfer.
    void onResult(QNetworkReply *t_reply);
    // Closes the running transfer; it reports nothing.
    void cancelDownload();

private:
    void send(const QUrl &t_url);
    // Reports the percentage of the running transfer when it has changed.
    void reportProgress(qint64 t_received, qint64 t_total);
    // Forgets the running transfer and closes it; its completion is ignored.
    void dropReply();
    // A redirect reply: sends the next request, or reports why it is not followed.
    void followRedirect(QNetworkReply *t_reply);
    void fail(const QString &t_logText, const QString &t_message);
    void save(const QByteArray &t_body);

    QNetworkAccessManager *manager = nullptr;
    // The transfer started last; null once it has been handled, closed or released.
    QNetworkReply *reply = nullptr;
    bool aborted = false;
    bool downloading = false;
    QString fileName;
    // The URL text the running download was asked for, and its hops so far.
    QString requestedPath;
    int redirectCount = 0;
    QString folder;
    SaveMode saveMode = SaveMode::NewName;
    // The percentage reported last for the running transfer; -1 before the first.
    int lastPercent = -1;
};
