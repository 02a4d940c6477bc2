#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The one way the program hands a URL or a local file to the system (browser pages, remote
// tools' links, downloaded files). Tests replace the opener to see what would be opened.
class UrlOpener
{
public:
    using Opener = std::function<bool(const QUrl &)>;

    // Hands the URL to the system; false when nothing could open it.
    static bool openUrl(const QUrl &t_url);
    // Opens a local file with the application the system associates with it. The path is
    // turned into a file URL by Qt, so '#', '?' and '%' in a name stay part of the path.
    static bool openLocalFile(const QString &t_path);

    // Null restores QDesktopServices::openUrl.
    static void setOpener(Opener t_opener);
};
