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

// Whether a file link starts where a nested link can: anywhere but right after a letter or
// a digit, which make it the end of a word ("mode=profile:default"). After a separator, a
// blank, a "+", a comma, a quote or a bracket a tool or the shell may well read a link of
// its own. Only ASCII letters and digits count, the only ones a scheme can hold. Tabs and
// line breaks, which a browser or the shell drops before it reads a scheme, are dropped
// first. One pass, however long the link.
bool holdsFileLink(QString t_text)
{
    t_text.remove(QLatin1Char('\t')).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    const QLatin1String file("file:");
    for (int at = t_text.indexOf(file, 0, Qt::CaseInsensitive); at >= 0;
         at = t_text.indexOf(file, at + 1, Qt::CaseInsensitive)) {
        const char16_t before = at > 0 ? t_text.at(at - 1).unicode() : u' ';
        const bool endsAWord = (before >= u'a' && before <= u'z') || (before >= u'A' && before <= u'Z')
                               || (before >= u'0' && before <= u'9');
        if (!endsAWord)
            return true;
    }
    return false;
}

// A scheme of unknown meaning that carries a local file or a share further on.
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
