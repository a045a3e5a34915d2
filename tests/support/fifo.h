// A FIFO in place of a settings file. Should the code under test block in
// opening it, a watcher lets it go after a while (by opening the other end)
// and says so, so that the test fails instead of hanging.
#pragma once

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class Fifo
{
public:
    explicit Fifo(const QString &path, std::chrono::milliseconds patience = std::chrono::seconds(10))
        : m_path(QFile::encodeName(path))
    {
        m_made = mkfifo(m_path.constData(), 0600) == 0;
        m_watcher = std::thread([this, patience] {
            std::unique_lock lock(m_mutex);
            if (m_stop.wait_for(lock, patience, [this] { return m_stopped; }))
                return;
            // A reader blocked in open() is the only one that holds the FIFO
            // open by now: a writer's non-blocking open succeeds only then.
            while (!m_stopped) {
                const int fd = open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_blocked = true;
                    close(fd);
                }
                m_stop.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_stopped; });
            }
        });
    }

    ~Fifo() { stop(); }
    Fifo(const Fifo &) = delete;
    Fifo &operator=(const Fifo &) = delete;

    bool made() const { return m_made; }

    // Stops watching; true when something blocked in opening the FIFO.
    bool stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_stop.notify_all();
        if (m_watcher.joinable())
            m_watcher.join();
        return m_blocked;
    }

private:
    QByteArray m_path;
    bool m_made = false;
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_stopped = false;
    std::atomic<bool> m_blocked = false;
    std::thread m_watcher;
};
