/*
 * Ties a descriptor to a Qt notifier that runs the handler at each activation, and closes it on
 * destruction.
 */
#include "platform/linux/DescriptorWatch.h"

#include <QSocketNotifier>

#include <unistd.h>

namespace tq::lnx {

DescriptorWatch::DescriptorWatch(int fd, Readiness readiness, std::function<void()> handler) : fd_(fd)
{
    notifier_ = std::make_unique<QSocketNotifier>(
        fd, readiness == Readiness::Read ? QSocketNotifier::Read : QSocketNotifier::Exception);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [handler = std::move(handler)] { handler(); });
}

DescriptorWatch::~DescriptorWatch()
{
    // The notifier goes first, while its descriptor is still open.
    notifier_.reset();
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace tq::lnx
