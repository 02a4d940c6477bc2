/*
 * Describes a request that starts as a GET with no URL and no body layout chosen, collecting form
 * variables by key.
 */
#include "OXHttpRequestInput.h"

namespace Orvex {

OXHttpRequestInput::OXHttpRequestInput()
{
    initialize();
}

OXHttpRequestInput::OXHttpRequestInput(const QString &t_url, const QString &t_httpMethod)
{
    initialize();
    url = t_url;
    httpMethod = t_httpMethod;
}

void OXHttpRequestInput::initialize()
{
    bodyLayout = LayoutNotSet;
    url = QString();
    httpMethod = QStringLiteral("GET");
}

void OXHttpRequestInput::addFormVar(const QString &t_key, const QString &t_value)
{
    // A repeated key replaces its earlier value.
    formVars.insert(t_key, t_value);
}

} // namespace Orvex
