// A file descriptor owned by one object: closed when the object goes.
#pragma once

#include <cerrno>
#include <unistd.h>
#include <utility>

class CUniqueFd {
public:
    explicit CUniqueFd(int fd = -1) : m_Fd(fd) {}
    ~CUniqueFd() { (void)Close(); }
    CUniqueFd(CUniqueFd&& other) noexcept : m_Fd(std::exchange(other.m_Fd, -1)) {}
    CUniqueFd& operator=(CUniqueFd&& other) noexcept
    {
        if (this != &other) {
            (void)Close();
            m_Fd = std::exchange(other.m_Fd, -1);
        }
        return *this;
    }
    CUniqueFd(const CUniqueFd&) = delete;
    CUniqueFd& operator=(const CUniqueFd&) = delete;

    int Get() const { return m_Fd; }
    bool IsOpen() const { return m_Fd >= 0; }
    // Gives up ownership without closing.
    int Release() { return std::exchange(m_Fd, -1); }
    // Closes; 0, or the errno of a failed close.
    int Close()
    {
        int err = 0;
        if (m_Fd >= 0 && ::close(m_Fd) != 0) err = errno;
        m_Fd = -1;
        return err;
    }

private:
    int m_Fd;
};
