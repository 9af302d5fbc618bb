#pragma once

// How the review model runs a job on its worker: shared by the model's
// source files, not part of its interface.

#include "SorvaneKit/ReviewModel/OperationCancelled.h"
#include "SorvaneKit/ReviewModel/qt/ReviewModel.h"
#include "SorvaneKit/ReviewModel/ReviewWorker.h"

#include <exception>
#include <memory>
#include <optional>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <stop_token>
#include <type_traits>

namespace sorvane {

// What a job hands back to the interface thread: its value, or why there is
// none. Jobs never let an exception escape into the executor.
template <typename T> struct ReviewModel::Outcome {
    std::optional<T> value;
    bool cancelled = false;
    QString error;
};

template <typename Job, typename Apply>
void ReviewModel::submit(std::stop_source& slot, Job job, Apply apply) {
    using T = std::invoke_result_t<Job&, ReviewWorker&, std::stop_token>;
    slot = std::stop_source();
    const std::stop_token token = slot.get_token();
    // The continuation is attached before the job can run, so that it is
    // always delivered through the event loop, never inside the request.
    auto promise = std::make_shared<QPromise<Outcome<T>>>();
    promise->future().then(this, [token, apply = std::move(apply)](Outcome<T> outcome) mutable {
        // Cancelled after it finished still counts as cancelled.
        if (token.stop_requested())
            outcome.cancelled = true;
        apply(std::move(outcome));
    });
    pool_.start([promise, worker = worker_, token, job = std::move(job)]() mutable {
        promise->start();
        Outcome<T> outcome;
        // A request superseded while it waited in the queue costs nothing.
        if (token.stop_requested()) {
            outcome.cancelled = true;
        } else {
            try {
                outcome.value = job(*worker, token);
            } catch (const OperationCancelled&) {
                outcome.cancelled = true;
            } catch (const std::exception& e) {
                outcome.error = QString::fromStdString(e.what());
            } catch (...) {
                outcome.error = QStringLiteral("An unknown error occurred.");
            }
        }
        promise->addResult(std::move(outcome));
        promise->finish();
    });
}

} // namespace sorvane
