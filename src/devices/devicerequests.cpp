/*
 * Numbers each devices or search request through an endpoint object of its own, which carries the
 * number as a property, and answers whether a reply's sender still belongs to the latest request.
 * endRequests and listPublished move the counters on, so that older replies and older rows are
 * ignored.
 */
#include "devicerequests.h"

#include "OXSystemApi.h"

namespace {

// The dynamic property of a per-request endpoint object that holds its request's number.
const char *const requestProperty = "deviceRequest";

} // namespace

DeviceRequests::DeviceRequests(std::function<void(Orvex::OXSystemApi *)> t_connectReplies, QObject *t_parent)
    : QObject(t_parent),
      connectReplies(std::move(t_connectReplies))
{}

Orvex::OXSystemApi *DeviceRequests::newRequestEndpoint(const Orvex::OXSystemApi &t_current)
{
    auto *api = new Orvex::OXSystemApi(t_current.host, t_current.basePath);
    api->setParent(this);
    api->defaultHeaders = t_current.defaultHeaders;
    // The first request gets 1, so 0 never names a request.
    api->setProperty(requestProperty, ++latest);
    connectReplies(api);
    return api;
}

quint64 DeviceRequests::requestOf(const QObject *t_sender) const
{
    if (!t_sender)
        return latest;
    // A sender without the property reads as 0, which isLatestRequest never accepts.
    return t_sender->property(requestProperty).toULongLong();
}

bool DeviceRequests::isLatestRequest(quint64 t_request) const
{
    return t_request != 0 && t_request == latest;
}

bool DeviceRequests::isLatestReply(const QObject *t_sender) const
{
    return isLatestRequest(requestOf(t_sender));
}

quint64 DeviceRequests::latestRequest() const
{
    return latest;
}

void DeviceRequests::endRequests()
{
    ++latest;
}

void DeviceRequests::listPublished()
{
    ++rowsTicket;
}

std::shared_ptr<const void> DeviceRequests::heldDelivery(const QObject *t_sender, const void *t_result)
{
    // Devices and search answers come from the endpoint object of their own request.
    const auto *endpoint = dynamic_cast<const Orvex::OXApiEndpoint *>(t_sender);
    // Any other sender gives no hold, so publishAnswerAway copies the models at once.
    return endpoint ? endpoint->holdDelivery(t_result) : nullptr;
}
