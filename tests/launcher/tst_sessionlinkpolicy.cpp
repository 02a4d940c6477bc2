#include "sessionlinkpolicy.h"

#include <QtTest>

Q_DECLARE_METATYPE(SessionLinkPolicy::Use)

namespace {

using Use = SessionLinkPolicy::Use;

// Schemes that reach local or network resources, run code, or hand a local path to a
// browser or a system tool. None of them starts a remote tool.
const char *const refusedLinks[] = {
    // Local files and network shares.
    "file:///C:/Windows/System32/calc.exe",
    "FILE:///etc/passwd",
    "smb://host/share/run.exe",
    "cifs://host/share",
    "afp://host/share",
    "nfs://host/x",
    "ftp://host/x",
    "ftps://host/x",
    "sftp://host/x",
    "tftp://host/x",
    "scp://host/x",
    "fish://host/x",
    "dav://host/x",
    "davs://host/x",
    "webdav://host/x",
    "webdavs://host/x",
    "ldap://host/dc=x",
    "ldaps://host/dc=x",
    "ldapi://%2Frun%2Fslapd/dc=x",
    "gopher://host/x",
    "news:comp.x",
    "nntp://host/x",
    "snews://host/x",
    // Terminals and shells that take arguments from the link.
    "telnet://host:23",
    "rlogin://host",
    "tn3270://host",
    "ssh://-oProxyCommand=calc@host",
    "svn+ssh://host/x",
    "git+ssh://host/x",
    "x-man-page://ls",
    // Code and script.
    "javascript:alert(1)",
    "vbscript:msgbox",
    "data:text/html,hi",
    "blob:https://x/1",
    "jar:file:///C:/a.jar!/x",
    "jnlp://host/app.jnlp",
    "jnlps://host/app.jnlp",
    "about:blank",
    "view-source:https://x/",
    "qrc:/main.qml",
    "applescript://com.apple.scripteditor?action=new",
    "vscode://file/C:/x",
    "vscode-insiders://file/C:/x",
    "vscodium://file/C:/x",
    // Windows' help, shell, search, store and system handlers.
    "hcp://system/DFS/uplddrvinfo.htm",
    "HCP://system/x",
    "help:runscript=x",
    "res://C:/x.dll/1",
    "mk:@MSITStore:C:/x.chm::/a.htm",
    "its:C:/x.chm::/a.htm",
    "mhtml:file:///C:/x.mht",
    "shell:startup",
    "search:query=x",
    "search-ms:query=x&crumb=location:\\\\host\\share",
    "SEARCH-MS:query=x",
    "calculator:",
    "windowsdefender://threat",
    "ms-msdt:/id PCWDiagnostic",
    "ms-officecmd:x",
    "ms-appinstaller:?source=https://x/a.appx",
    "ms-settings:",
    "ms-calculator:",
    "ms-its:C:/x.chm::/a.htm",
    // Browsers that open what follows them, a local path included.
    "microsoft-edge:file:///C:/Users/Public/x.html",
    "microsoft-edge-holographic:https://x",
    "read:file:///C:/x",
    "googlechrome://file/x",
    "googlechromes://x",
    "firefox:file:///C:/x",
    "firefox-private:https://x",
    "opera:file:///C:/x",
    "safari:file:///x",
    // A scheme of unknown meaning that carries a local file or a share further on.
    "mytool:file:///C:/Windows/System32/calc.exe",
    "mytool://open?target=FILE:///C:/x",
    "mytool://open?target=fi%6Ce:///C:/x",
    "mytool:\\\\host\\share\\run.exe",
    "mytool:%5C%5Chost%5Cshare",
    // A drive path, whose letter Qt reads as a scheme: the shell opens the file.
    "C:/Windows/System32/calc.exe",
    "c:\\Users\\Public\\x.exe",
    "D:x.exe",
    // A "URL:" prefix hides nothing: what follows it is judged.
    "URL:C:/Windows/System32/calc.exe",
    "url:c:\\Users\\Public\\x.exe",
    "URL:file:///C:/x",
    "uRl: file:///C:/x",
    "URL:URL:file:///C:/x",
    "URL:ms-msdt:/id PCWDiagnostic",
    "Url:x-man-page://ls",
    "URL:mytool:\\\\host\\share",
    "URL:mytool://open?target=file:///C:/x",
    // A file link where a nested link starts: a path part, a query value, a value that is
    // itself a link, percent-encoded once or twice.
    "mytool:URL:file:///C:/x",
    "mytool://open/file:///C:/x",
    "mytool://open/fi%6Ce:///C:/x",
    "mytool://open/fi%256Ce:///C:/x",
    "mytool://open/x%2Ffile:///C:/x",
    "mytool://open?target=fi%256Ce:///C:/x",
    "mytool://open?target=%2566ile%253A%252F%252F%252FC%253A%252Fx",
    "mytool://open?a=1&target=URL:file:///C:/x",
    "mytool://open?target=%20file:///C:/x",
    "mytool://open?target=fi%09le:///C:/x",
    "mytool://open?target%3Dfile%3A%2F%2F%2FC%3A%2Fx",
    "mytool://open?target=https%3A%2F%2Fx%2F%3Fnext%3Dfile%3A%2F%2F%2FC%3A%2Fx",
    "mytool://open?target=jar:file:///C:/a.jar!/x",
    "mytool://open#file:///C:/x",
    // A share, percent-encoded twice; a file link after a "+", which a form-encoded query
    // reads as a blank.
    "mytool:%255C%255Chost%255Cshare",
    "mytool://open?target=%255C%255Chost%255Cshare%255Crun.exe",
    "mytool://open?target=+file:///C:/x",
    "mytool://open?target=%2Bfile:///C:/x",
    "mytool://open?target=++file:///C:/x",
    // A file link after anything but a letter or a digit: a blank, a comma, a quote, a
    // bracket, a pipe or an "@", percent-encoded or not.
    "mytool://open?args=--load%20file:///C:/x.exe",
    "mytool://open?args=--load+file:///C:/x.exe",
    "mytool://open?args=--load%2520file:///C:/x.exe",
    "mytool://open?list=a,file:///C:/x.exe",
    "mytool://open?cmd=%22file:///C:/x.exe%22",
    "mytool://open?cmd='file:///C:/x.exe'",
    "mytool://open?x=(file:///C:/x.exe)",
    "mytool://open?x=[FILE:///C:/x.exe]",
    "mytool://open?x=%3Cfile:///C:/x.exe%3E",
    "mytool://open?x=|file:///C:/x.exe",
    "mytool://open?x=@file:///C:/x.exe",
    "mytool://open?x=-file:///C:/x.exe",
    "mytool://open?x=a.file:///C:/x.exe",
    "mytool://open?x=%01file:///C:/x.exe",
    "mytool://open?x=%C3%A9file:///C:/x.exe",
};

} // namespace

// Which links of the service are handed to the shell, by what the link is for.
class TestSessionLinkPolicy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sessionTypes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<Use>("use");
        QTest::newRow("terminal") << "TERMINAL_WEB" << Use::WebPage;
        QTest::newRow("Remote Desktop file") << "RDP_FILE" << Use::WebPage;
        QTest::newRow("TeamViewer") << "TEAMVIEWER" << Use::TeamViewer;
        QTest::newRow("TeamViewer, other letter case") << "teamviewer" << Use::TeamViewer;
        QTest::newRow("Splashtop") << "SPLASHTOP" << Use::RemoteTool;
        QTest::newRow("the service's tool") << "ORVEX" << Use::RemoteTool;
        QTest::newRow("unknown") << "OTHER" << Use::RemoteTool;
    }

    void sessionTypes()
    {
        QFETCH(QString, type);
        QFETCH(Use, use);
        QCOMPARE(SessionLinkPolicy::useOfSessionType(type), use);
    }

    void links_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<Use>("use");
        QTest::addColumn<bool>("plainHttpService");
        QTest::addColumn<bool>("allowed");

        const QList<QPair<const char *, Use>> uses{
            {"page", Use::WebPage}, {"TeamViewer", Use::TeamViewer}, {"tool", Use::RemoteTool}};
        for (const auto &use : uses) {
            const QString name = QString::fromLatin1(use.first);
            QTest::newRow(qPrintable(name + ": https"))
                << "https://tools.example/s?id=1" << use.second << false << true;
            QTest::newRow(qPrintable(name + ": https without a host")) << "https:///x" << use.second << false << false;
            QTest::newRow(qPrintable(name + ": http of an https service"))
                << "http://tools.example/s" << use.second << false << false;
            QTest::newRow(qPrintable(name + ": http of an http service"))
                << "http://tools.example/s" << use.second << true << true;
            QTest::newRow(qPrintable(name + ": relative")) << "/terminal" << use.second << false << false;
            QTest::newRow(qPrintable(name + ": empty")) << "" << use.second << false << false;
            for (const char *link : refusedLinks)
                QTest::newRow(qPrintable(name + " refuses " + QString::fromLatin1(link)))
                    << QString::fromLatin1(link) << use.second << false << false;
        }

        // TeamViewer's own schemes, and only those.
        for (const char *link : {"teamviewer10://control?device=1", "teamviewer8://remotecontrol?connectcc=1",
                                 "TeamViewer10://control", "teamviewerapi://x", "tvcontrol1://control?device=1",
                                 "tvjoinv8://go.teamviewer.com/m1", "tvsendfile1://x", "tvchat1://x", "tvvpn1://x",
                                 "tvfiletransfer1://x", "tvpresent1://x", "tvvideocall1://x"}) {
            QTest::newRow(qPrintable(QStringLiteral("TeamViewer opens ") + link))
                << QString::fromLatin1(link) << Use::TeamViewer << false << true;
            QTest::newRow(qPrintable(QStringLiteral("page refuses ") + link))
                << QString::fromLatin1(link) << Use::WebPage << false << false;
        }
        for (const char *link :
             {"splashtop://session/1", "st-business://com.splashtop.business?account=1", "orvexconnect://start",
              "mailto:a@example.com", "teamviewer10x://control", "tv://x", "tvcontrol://x", "xteamviewer10://x"})
            QTest::newRow(qPrintable(QStringLiteral("TeamViewer refuses ") + link))
                << QString::fromLatin1(link) << Use::TeamViewer << false << false;

        // Other tools' own schemes are not known here: one that does none of the above is
        // left to the application registered for it.
        for (const char *link :
             {"splashtop://session/1", "st-business://com.splashtop.business?account=1", "orvexconnect://start?id=42",
              "teamviewer10://control", "mytool://open?x=1",
              // Behind a "URL:" prefix, which is judged by what follows it.
              "URL:splashtop://session/1", "url:mytool://open?x=1",
              "Url:st-business://com.splashtop.business?account=1",
              // Words that end in "file" are not file links.
              "splashtop://connect?mode=profile:default", "mytool://open?mode=profile:x", "mytool:profile:default",
              "mytool://open/profile:x/y", "mytool://open?log=logfile:1&p=profile%3Ax", "mytool://open?p=profile%253Ax",
              "mytool://open?q=a+b&mode=profile+file", "mytool://open?p=%255Chost", "mytool://open#profile:x",
              "mytool://open?x=tmpFILE:3", "mytool://open?x=2file:1"}) {
            QTest::newRow(qPrintable(QStringLiteral("tool opens ") + link))
                << QString::fromLatin1(link) << Use::RemoteTool << false << true;
            QTest::newRow(qPrintable(QStringLiteral("page refuses ") + link))
                << QString::fromLatin1(link) << Use::WebPage << false << false;
        }
    }

    void links()
    {
        QFETCH(QString, link);
        QFETCH(Use, use);
        QFETCH(bool, plainHttpService);
        QFETCH(bool, allowed);
        QCOMPARE(SessionLinkPolicy::isAllowed(QUrl(link, QUrl::TolerantMode), use, plainHttpService), allowed);
    }
};

QTEST_APPLESS_MAIN(TestSessionLinkPolicy)
#include "tst_sessionlinkpolicy.moc"
