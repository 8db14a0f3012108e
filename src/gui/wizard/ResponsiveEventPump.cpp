#include "ResponsiveEventPump.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <exception>
#include <thread>

namespace tarvelin {

void ResponsiveEventPump::ProcessPendingEvents() {
    QCoreApplication::processEvents();
}

void ResponsiveEventPump::RunWhileResponsive(const std::function<void()>& work) {
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued, so that a quit posted before the loop has started is still seen by it.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tarvelin
