#pragma once

#include <QCoro/QCoroTask>
#include <memory>

class AppScope;

// What the lifecycle conductor starts of the book cloud (the cloud copies of imported books): the upload's
// schedule after shelf changes and the upload and download runs on its kicks. Inert until the book cloud is
// built.
class LifecycleBookCloud
{
public:
    virtual ~LifecycleBookCloud() = default;
    static LifecycleBookCloud &instance();
    static std::unique_ptr<LifecycleBookCloud> create(AppScope &);

    // A shelf change: an upload run some time after the last one (when cloud copies are on).
    virtual void scheduleUpload() {}
    // A run now; with `resume`, at most one resumed run in a quarter of an hour. Never throws.
    virtual QCoro::Task<> kickUpload(bool /*resume*/) { co_return; }
    virtual QCoro::Task<> kickDownload(bool /*resume*/) { co_return; }
};
