#pragma once

#include <QString>
#include <QUrl>

// Which of the links the service sends back may be handed to the shell. A link is the
// service's to choose, but what the shell does with it is the user's machine's: a page is
// opened only over https, a remote tool only through https or a scheme of that tool, and
// never through a scheme that reaches local or network resources, runs code or hands a
// local path to a browser.
class SessionLinkPolicy
{
public:
    enum class Use {
        // Browser pages: web terminals, PowerShell, the dashboard link, the Remote
        // Desktop file's address.
        WebPage,
        // TeamViewer, whose own schemes are known: https or those.
        TeamViewer,
        // Any other remote tool: https or a scheme of its own, which is not known here;
        // the schemes that do something else than start a tool are refused.
        RemoteTool
    };

    // The use of the link that answers a session request of the given type.
    static Use useOfSessionType(const QString &t_sessionType);

    // t_allowsPlainHttp: the service itself is reached over plain http, so its pages may be.
    static bool isAllowed(const QUrl &t_url, Use t_use, bool t_allowsPlainHttp);
};
