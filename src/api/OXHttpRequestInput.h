#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace Orvex {

// One file part of a multipart body.
struct OXHttpRequestAttachment
{
    QString fieldName; // form field name of the part
    QString localPath; // the file whose bytes form the part
    QString fileName;  // file name announced in the part; filled in from localPath when empty
    QString mimeType;  // Content-Type of the part; left out when empty
};

// A plain description of one request. OXHttpRequestWorker::execute turns it into the
// request on the wire and writes back what it decided (layout, URL, attachment names).
class OXHttpRequestInput
{
public:
    enum BodyLayout {
        LayoutNotSet = 0,     // execute chooses by the verb
        LayoutAddress = 1,    // form variables go into the URL's query
        LayoutUrlEncoded = 2, // form variables form an url-encoded body
        LayoutMultipart = 3   // variables and attachments form a multipart body
    };

    QString url;
    QString httpMethod;
    BodyLayout bodyLayout;
    QMap<QString, QString> formVars;
    QMap<QString, QString> headers;
    QList<OXHttpRequestAttachment> files;
    QByteArray body; // when non-empty, sent instead of whatever the layout builds

    OXHttpRequestInput();
    OXHttpRequestInput(const QString &t_url, const QString &t_httpMethod);

    void initialize();
    void addFormVar(const QString &t_key, const QString &t_value);
};

} // namespace Orvex
