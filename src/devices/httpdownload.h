#pragma once

#include <QFileDevice>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QFile;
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
// have the file of that name replaced instead (SaveMode::Replace): the new content is
// written to a new file beside it and renamed over the name in one step, so that a link
// there is replaced, never followed, and a failed save leaves the earlier file as it was.
// Saved files are readable and writable by the user only; in a folder of the user's the
// file system may not keep permissions (vfat, exFAT, some shares), which does not stop
// the save there.
//
// The body is held in memory up to maxBytes() and may be checked before anything is
// written (setBodyCheck): a body the check refuses never reaches the disk.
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
        // Replace that file atomically: for folders only the program writes to, which
        // must be the user's own, closed to others (0700) and no link when a file is saved.
        Replace
    };
    void setSaveMode(SaveMode t_mode);

    // Judges the whole body before it is saved; a body it refuses is not written and
    // onRejected is emitted instead of onReady. None (the default) takes every body.
    using BodyCheck = std::function<bool(const QByteArray &t_body)>;
    void setBodyCheck(BodyCheck t_check);

    // Saved files are made read-only, for a file that is handed to the shell to be run.
    void setReadOnly(bool t_readOnly);

    // The largest body accepted; a transfer that brings more ends with an error. The
    // build's bound unless a test sets a smaller one.
    void setMaxBytes(qint64 t_maxBytes);
    qint64 maxBytes() const;

    // Sets the permissions of a file being saved; replaceable for tests of file systems
    // that refuse them. The default asks the file itself.
    using PermissionSetter = std::function<bool(QFileDevice &t_file, QFileDevice::Permissions t_permissions)>;
    void setPermissionSetter(PermissionSetter t_setter);
    // Removes a file this object created and could not complete; replaceable for tests of
    // folders that refuse the removal.
    using FileRemover = std::function<bool(const QString &t_path)>;
    void setFileRemover(FileRemover t_remover);

    // At most this many redirects are followed for one download.
    static constexpr int maxRedirects = 5;

Q_SIGNALS:
    // The file has been saved; the argument is its full path.
    void onReady(QString fileName);
    // The transfer failed or the file could not be written.
    void onError(QString errorMessage);
    // Progress of the running transfer, only while its total size is known.
    void onDownloadProgress(int percent);
    // The body check refused the body; nothing was written.
    void onRejected();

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
    // Ends the running transfer when its body (announced or received) exceeds maxBytes();
    // true when it did.
    bool endIfTooLarge(QNetworkReply *t_reply, qint64 t_received);
    void failTooLarge();
    void save(const QByteArray &t_body);
    // Writes the body into t_file, made by this object at t_path and open for writing, with the
    // permissions given (a condition only when t_permissionsRequired); a file that cannot
    // be completed is removed again. Empty when all went well, else the user-facing error.
    QString writeNewFile(QFile &t_file, const QString &t_path, const QByteArray &t_body,
                         QFileDevice::Permissions t_permissions, bool t_permissionsRequired);
    // Removes a file of this object's own that could not be completed; the error text,
    // which also tells the user of a file left behind.
    QString removeOwnFile(const QString &t_path);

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
    BodyCheck bodyCheck;
    bool readOnly = false;
    qint64 maxBodyBytes;
    PermissionSetter permissionSetter;
    FileRemover fileRemover;
    // The percentage reported last for the running transfer; -1 before the first.
    int lastPercent = -1;
};
