#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <type_traits>

/** Runs work on a thread of its own and waits for it at most `limit`. A thread that never returns
    cannot be stopped, so a hang fails the test and ends the run at once instead of stalling it;
    `whatHangs` names it in the failure. */
template <typename Work>
std::invoke_result_t<Work&> finishWithin (std::chrono::seconds limit, const std::function<std::string()>& whatHangs,
                                          Work&& work)
{
    std::packaged_task<std::invoke_result_t<Work&>()> task (std::forward<Work> (work));
    auto finished = task.get_future();
    std::thread worker (std::move (task));

    if (finished.wait_for (limit) != std::future_status::ready)
    {
        ADD_FAILURE() << whatHangs();
        std::fflush (stdout);
        std::_Exit (1);
    }

    worker.join();
    return finished.get();
}
