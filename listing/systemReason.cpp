// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "systemReason.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace kestrova {
namespace {

struct TReason {
  int error;
  std::string_view text;
};

// The system's own messages are in whatever language its locale has, often English; the window
// speaks Chinese whatever the locale.
constexpr TReason kReasons[] = {
    {ENOSPC, "磁盘空间不足"},
    {EDQUOT, "超出磁盘配额"},
    {EFBIG, "文件太大"},
    {EACCES, "没有权限"},
    {EPERM, "不允许该操作"},
    {EROFS, "文件系统是只读的"},
    {ENOENT, "文件夹不存在"},
    {ENOTDIR, "路径中的某一项不是文件夹"},
    {EISDIR, "这是一个文件夹"},
    {ENAMETOOLONG, "文件名太长"},
    {ELOOP, "符号链接的层次太多"},
    {EEXIST, "文件已存在"},
    {EBUSY, "设备或资源忙"},
    {ETXTBSY, "文件正被使用"},
    {EIO, "输入/输出错误"},
    {ENXIO, "设备不存在"},
    {ENODEV, "设备不存在"},
    {EMFILE, "打开的文件太多"},
    {ENFILE, "系统中打开的文件太多"},
    {ENOMEM, "内存不足"},
    {EINVAL, "参数无效"},
    {EXDEV, "不能跨文件系统移动"},
    {ESTALE, "网络文件句柄已失效"},
    {ETIMEDOUT, "连接超时"},
    {ENOTCONN, "传输端点未连接"},
    {EINTR, "操作被中断"},
    {EAGAIN, "资源暂时不可用"},
};

}  // namespace

std::string SystemReason(int error) {
  for (const TReason& reason : kReasons) {
    if (reason.error == error) return std::string(reason.text);
  }
  char buffer[256];
  // The GNU strerror_r, which may hand back a text of its own rather than fill the buffer.
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  return "系统错误 " + std::to_string(error) + "（" + text + "）";
}

}  // namespace kestrova
