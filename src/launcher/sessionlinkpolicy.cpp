#include "sessionlinkpolicy.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// "teamviewer8", "teamviewer10", "teamviewerapi", and the single-purpose "tvcontrol1",
// "tvjoinv8", "tvsendfile1", "tvchat1", "tvvpn1", ... of the same application.
bool isTeamViewerScheme(const QString &t_scheme)
{
    static const QRegularExpression pattern(QStringLiteral("^(teamviewer[0-9]*|teamviewerapi|tv[a-z]+[0-9]+)$"));
    return pattern.match(t_scheme).hasMatch();
}

// Schemes that reach local or network resources, run code or script, or hand what follows
// them to a browser or a system tool: a link with one of them never starts a remote tool.
bool isRefusedScheme(const QString &t_scheme)
{
    static const QSet<QString> schemes{
        // Local files and network shares.
        QStringLiteral("file"), QStringLiteral("smb"), QStringLiteral("cifs"), QStringLiteral("afp"),
        QStringLiteral("nfs"), QStringLiteral("ftp"), QStringLiteral("ftps"), QStringLiteral("sftp"),
        QStringLiteral("tftp"), QStringLiteral("scp"), QStringLiteral("fish"), QStringLiteral("dav"),
        QStringLiteral("davs"), QStringLiteral("webdav"), QStringLiteral("webdavs"), QStringLiteral("ldap"),
        QStringLiteral("ldaps"), QStringLiteral("ldapi"), QStringLiteral("gopher"), QStringLiteral("news"),
        QStringLiteral("nntp"), QStringLiteral("snews"),
        // Terminals and shells that take their arguments from the link.
        QStringLiteral("telnet"), QStringLiteral("rlogin"), QStringLiteral("tn3270"), QStringLiteral("ssh"),
        QStringLiteral("svn+ssh"), QStringLiteral("git+ssh"), QStringLiteral("x-man-page"),
        // Code and script, in a page or through a runtime.
        QStringLiteral("javascript"), QStringLiteral("vbscript"), QStringLiteral("data"), QStringLiteral("blob"),
        QStringLiteral("jar"), QStringLiteral("jnlp"), QStringLiteral("jnlps"), QStringLiteral("about"),
        QStringLiteral("view-source"), QStringLiteral("qrc"), QStringLiteral("applescript"), QStringLiteral("vscode"),
        QStringLiteral("vscode-insiders"), QStringLiteral("vscodium"),
        // Windows' help, shell, search and store handlers.
        QStringLiteral("hcp"), QStringLiteral("help"), QStringLiteral("res"), QStringLiteral("mk"),
        QStringLiteral("its"), QStringLiteral("mhtml"), QStringLiteral("shell"), QStringLiteral("search"),
        QStringLiteral("search-ms"), QStringLiteral("calculator"), QStringLiteral("windowsdefender"),
        // Browsers that open what follows, a local path included.
        QStringLiteral("microsoft-edge"), QStringLiteral("microsoft-edge-holographic"), QStringLiteral("read"),
        QStringLiteral("googlechrome"), QStringLiteral("googlechromes"), QStringLiteral("firefox"),
        QStringLiteral("firefox-private"), QStringLiteral("opera"), QStringLiteral("safari")};
    // Windows' own protocol handlers (ms-msdt, ms-officecmd, ms-appinstaller, ms-settings,
    // ms-its, ms-calculator, ...) run system tools with what the link says. A scheme of one
    // letter is a drive: Qt reads "C:/x.exe" as scheme "c", and the shell opens the file.
    return schemes.contains(t_scheme) || t_scheme.startsWith(QLatin1String("ms-")) || t_scheme.size() == 1;
}

// Whether a file link starts where a nested link can: at the start of the text or of a path
// part, query item or value, or after another scheme or a "URL:" label ("jar:file:"). What a
// browser or the shell drops before it reads a scheme is dropped first: tabs and line breaks
// anywhere, blanks and control characters before it, "+" too, which a form-encoded query
// reads as a blank. One pass, however long the link.
bool holdsFileLink(QString t_text)
{
    t_text.remove(QLatin1Char('\t')).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    static const QString boundaries = QStringLiteral("/\\?#&;=:");
    for (int i = 0; i < t_text.size(); ++i) {
        if (i > 0 && !boundaries.contains(t_text.at(i - 1)))
            continue;
        int start = i;
        while (start < t_text.size() && (t_text.at(start).unicode() <= 0x20 || t_text.at(start) == QLatin1Char('+')))
            ++start;
        if (t_text.midRef(start, 5).compare(QLatin1String("file:"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A scheme of unknown meaning that carries a local file or a share further on. A word that
// merely ends in "file" ("mode=profile:default") is not a file link.
bool carriesLocalPath(const QUrl &t_url)
{
    const QString rest = QUrl::fromPercentEncoding(t_url.toEncoded(QUrl::RemoveScheme));
    // A tool may decode what it is given once more before it acts on it.
    const QString twiceDecoded = QUrl::fromPercentEncoding(rest.toUtf8());
    return holdsFileLink(rest) || holdsFileLink(twiceDecoded) || twiceDecoded.contains(QLatin1String("\\\\"));
}

} // namespace

SessionLinkPolicy::Use SessionLinkPolicy::useOfSessionType(const QString &t_sessionType)
{
    if (t_sessionType.compare(QLatin1String("TERMINAL_WEB"), Qt::CaseInsensitive) == 0
        || t_sessionType.compare(QLatin1String("RDP_FILE"), Qt::CaseInsensitive) == 0)
        return Use::WebPage;
    if (t_sessionType.compare(QLatin1String("TEAMVIEWER"), Qt::CaseInsensitive) == 0)
        return Use::TeamViewer;
    return Use::RemoteTool;
}

bool SessionLinkPolicy::isAllowed(const QUrl &t_url, Use t_use, bool t_allowsPlainHttp)
{
    QUrl url = t_url;
    // "URL:" before a link is an old label for it, which the shell may drop and then act on
    // what follows: a tool's link is judged by that, however many labels the service put
    // there. Pages and TeamViewer take their exact schemes only.
    if (t_use == Use::RemoteTool && url.scheme().compare(QLatin1String("url"), Qt::CaseInsensitive) == 0) {
        const QString text = t_url.toString(QUrl::FullyEncoded);
        int start = 0;
        while (text.midRef(start, 4).compare(QLatin1String("url:"), Qt::CaseInsensitive) == 0)
            start += 4;
        url = QUrl(text.mid(start), QUrl::TolerantMode);
    }
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("http"))
        return t_allowsPlainHttp && !url.host().isEmpty();
    switch (t_use) {
    case Use::WebPage:
        return false;
    case Use::TeamViewer:
        return isTeamViewerScheme(scheme);
    case Use::RemoteTool:
        break;
    }
    return !isRefusedScheme(scheme) && !carriesLocalPath(url);
}
