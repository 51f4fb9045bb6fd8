#include "sig/prepared_report.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <string>

#include "common/line_sink.h"
#include "common/bounded.h"
#include "msg/msg_internal.h"
#include "sig/delivery.h"
#include "sig/safe_text.h"
#include "sig/sig_options.h"
#include "sig/signal_report.h"
#include "sig/signal_stack.h"
#include "sig/signal_table.h"

namespace qx::sig {
namespace {

constexpr size_t kSlot = 512;    // QXmsgf's ring slot
constexpr size_t kPiece = 1100;  // a rendered piece: a slot, escaped for the console
constexpr size_t kNoPid = SIZE_MAX;

// A rendered text; the process id inside it (when any) sits at pid_at and
// is written afresh in the handler, since a forked child reports its own.
struct Piece {
  char text[kPiece];
  size_t length;
  size_t pid_at;
  size_t pid_length;
};

struct Message {
  bool present;
  uint32_t flags;
  Piece line_head;     // message part with its newlines as blanks, and the blank before the stamp
  Piece line_tail;     // after the stamp: a blank, the diagnostic suffix, the newline
  Piece console_body;  // message number, a blank, the text as the console shows it
};

enum class Console { kNone, kFile, kSyslog };

// Where the console's records go, as the console service decides it.
struct ConsoleTarget {
  Console console;
  char file[PATH_MAX];  // kFile
  sockaddr_un address;  // kSyslog

  bool operator==(const ConsoleTarget& o) const {
    if (console != o.console) return false;
    if (console == Console::kFile) return std::strcmp(file, o.file) == 0;
    if (console == Console::kSyslog) return std::strcmp(address.sun_path, o.address.sun_path) == 0;
    return true;
  }
};

// What every rendered text depends on besides the catalogue: when any of it
// changes, the texts are rendered afresh into the other set.
struct Settings {
  uint32_t options;
  uint64_t name_generation;
  bool diagnostics;
  ConsoleTarget target;

  bool operator==(const Settings& o) const {
    return options == o.options && name_generation == o.name_generation && diagnostics == o.diagnostics &&
           target == o.target;
  }
};

struct Prepared {
  Settings settings;
  uint64_t rendered;  // the signals whose messages are in `signal`
  Message signal[kMaxSignal + 1];
  Message process;
  char ident[16];  // the facility name, the console's ident
  char severity;
  int priority;
  std::atomic<long> utc_offset;
};

// Two sets: the handler reads the current one; a change of settings renders
// the other and publishes it. A set is only ever rewritten while no delivery
// has begun (see delivery.h), and a signal missing from the current set is
// rendered into it in place before any handler can run for that signal.
Prepared g_sets[2];
std::atomic<Prepared*> g_current{nullptr};

// The pid is looked for in the first `searched` characters only: the message
// itself, never the diagnostic suffix's line number.
void set_piece(Piece& piece, const std::string& text, const std::string& pid, size_t searched = SIZE_MAX) {
  piece.length = qx::copy_text(piece.text, sizeof piece.text, text);
  piece.pid_at = kNoPid;
  piece.pid_length = 0;
  if (pid.empty()) return;
  size_t at = std::string_view(piece.text, std::min(piece.length, searched)).rfind(pid);
  if (at == std::string_view::npos) return;
  piece.pid_at = at;
  piece.pid_length = pid.size();
}

// The console's reading of a text: trailing blanks and newlines dropped,
// inner line breaks as blanks, control characters escaped.
std::string console_text(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return qxsvc::visible(text);
}

// As QXmsgf builds its slot and line for `code` (see message_output.cc).
// Everything is built before the message is written, so that no exception
// leaves it half done.
void render(Message& m, uint32_t code, uint32_t flags, const intptr_t* inserts, int line, const std::string& pid) {
  char area[kSlot];
  qx::msg::lookup_message(code, area, sizeof area, inserts);
  std::string text(qx::msg::trimmed_area(area, sizeof area));
  if (text.size() > kSlot - 2) text.resize(kSlot - 2);  // the slot holds text and "\n" within 511
  std::string suffix;
  if (qx::msg::diagnostics_on()) suffix = std::string(" | ") + kSource + "_" + std::to_string(line);

  std::string head = text + "\n ";
  for (char& c : head) {
    if (c == '\n') c = ' ';
  }
  std::string tail(" ");
  tail.append(suffix).append("\n");
  std::string body = std::to_string(qx::msg::number_of(code)) + " " + console_text(text);
  size_t message_length = body.size();
  if (!suffix.empty()) body.append(" ").append(qxsvc::visible(suffix));
  m.present = false;
  m.flags = flags;
  set_piece(m.line_head, head, pid);
  set_piece(m.line_tail, tail, "");
  set_piece(m.console_body, body, pid, message_length);
  m.present = true;
}

void render_signal(Message& m, int signum, uint32_t options) {
  char text[kTextLength + 1];
  signal_text(signum, text);
  intptr_t inserts[QX_MSG_INSERTS] = {reinterpret_cast<intptr_t>(text)};
  render(m, kSignalCaught, options + 1, inserts, __LINE__, "");
}

void find_console(ConsoleTarget& t) {
  t.console = Console::kNone;
  t.file[0] = '\0';
  t.address = {};
  if (qxsvc::logical_path("QX_CONSOLE_FILE", t.file)) {
    t.console = Console::kFile;
    return;
  }
  t.file[0] = '\0';
  t.address.sun_family = AF_UNIX;
  long n = qxvenv_logical_copy("QX_CONSOLE_SYSLOG_SOCKET", t.address.sun_path, sizeof t.address.sun_path);
  if (n >= static_cast<long>(sizeof t.address.sun_path)) return;  // too long for a socket's name
  if (n <= 0) qx::copy_text(t.address.sun_path, sizeof t.address.sun_path, "/dev/log");
  t.console = Console::kSyslog;
}

long utc_offset_now() {
  time_t now = ::time(nullptr);
  tm local{};
  return ::localtime_r(&now, &local) ? local.tm_gmtoff : 0;
}

bool wants_console(uint32_t flags) { return (flags & QX_MSGF_CONSOLE) && !(flags & QX_MSGF_NOCONSOLE); }

// ---- inside the handler ----------------------------------------------------

// "hh:mm:ss"
template <size_t N>
void add_clock(SafeText<N>& out, const CivilTime& t) {
  out.add_two(t.hour);
  out.add(':');
  out.add_two(t.minute);
  out.add(':');
  out.add_two(t.second);
}

// "Mmm dd", the day's leading zero as a blank
template <size_t N>
void add_month_day(SafeText<N>& out, const CivilTime& t) {
  out.add(kMonths + 3 * (t.month - 1), 3);
  out.add(' ');
  out.add_two(t.day, true);
}

template <size_t N>
void add_piece(SafeText<N>& out, const Piece& piece, const char* pid, size_t pid_length) {
  if (piece.pid_at == kNoPid) {
    out.add(piece.text, piece.length);
    return;
  }
  out.add(piece.text, piece.pid_at);
  out.add(pid, pid_length);
  size_t after = piece.pid_at + piece.pid_length;
  out.add(piece.text + after, piece.length - after);
}

void write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// The moment and the process id every piece of one report shares.
struct Now {
  CivilTime t;
  long millis;
  const char* pid;
  size_t pid_length;
};

// QXmsgf's line: "message  Www Mmm dd yyyy hh:mm:ss \n".
void write_line(const Message& m, const Now& now, const qx::msg::OutputSwitches& switches) {
  SafeText<2 * kPiece> line;
  add_piece(line, m.line_head, now.pid, now.pid_length);
  line.add(kWeekdays + 3 * now.t.weekday, 3);
  line.add(' ');
  add_month_day(line, now.t);
  line.add(' ');
  line.add_number(now.t.year);
  line.add(' ');
  add_clock(line, now.t);
  add_piece(line, m.line_tail, now.pid, now.pid_length);
  if (!switches.verify_proc || switches.verify_proc(line.data()) == 0) {
    write_all(switches.stdout_option ? STDOUT_FILENO : STDERR_FILENO, line.data(), line.size());
  }
}

// The console file's line: "yyyy-mm-dd hh:mm:ss.mmm [pid] IDENT S body".
void append_console_line(const Prepared& p, const Message& m, const Now& now) {
  SafeText<2 * kPiece> record;
  record.add_number(now.t.year);
  record.add('-');
  record.add_two(now.t.month);
  record.add('-');
  record.add_two(now.t.day);
  record.add(' ');
  add_clock(record, now.t);
  record.add('.');
  record.add(static_cast<char>('0' + now.millis / 100));
  record.add_two(static_cast<int>(now.millis % 100));
  record.add(" [");
  record.add(now.pid, now.pid_length);
  record.add("] ");
  record.add(p.ident);
  record.add(' ');
  record.add(p.severity);
  record.add(' ');
  add_piece(record, m.console_body, now.pid, now.pid_length);
  record.add('\n');
  // Non-blocking: a FIFO without a reader fails at once (ENXIO) instead of
  // holding the dying process in open, and a full one refuses the write.
  int fd = ::open(p.settings.target.file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return;
  write_all(fd, record.data(), record.size());  // one write with O_APPEND: whole among other writers
  ::close(fd);
}

// The syslog datagram: "<pri>Mmm dd hh:mm:ss IDENT[pid]: body".
void send_console_datagram(const Prepared& p, const Message& m, const Now& now) {
  SafeText<2 * kPiece> record;
  record.add('<');
  record.add_number(p.priority);
  record.add('>');
  add_month_day(record, now.t);
  record.add(' ');
  add_clock(record, now.t);
  record.add(' ');
  record.add(p.ident);
  record.add('[');
  record.add(now.pid, now.pid_length);
  record.add("]: ");
  add_piece(record, m.console_body, now.pid, now.pid_length);
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  ::sendto(fd, record.data(), record.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
           reinterpret_cast<const sockaddr*>(&p.settings.target.address), sizeof p.settings.target.address);
  ::close(fd);
}

void emit(const Prepared& p, const Message& m, const Now& now) {
  if (!m.present) return;
  qx::msg::OutputSwitches switches = qx::msg::output_switches();
  if (m.flags & QX_MSGF_LINE) write_line(m, now, switches);
  if (!wants_console(m.flags) || switches.suppress_console) return;
  if (p.settings.target.console == Console::kFile) append_console_line(p, m, now);
  if (p.settings.target.console == Console::kSyslog) send_console_datagram(p, m, now);
}

int priority_of(char severity) {
  switch (severity) {
    case 'W': return LOG_WARNING;
    case 'S': case 'I': return LOG_INFO;
    case 'E': return LOG_ERR;
    case 'F': return LOG_CRIT;
    default: return LOG_NOTICE;
  }
}

}  // namespace

void prepare_reports(uint64_t needed) noexcept {
  try {
    if (delivery_in_progress()) return;
    Settings settings{};
    settings.options = options_word();
    settings.name_generation = name_generation();
    settings.diagnostics = qx::msg::diagnostics_on();
    find_console(settings.target);
    Prepared* current = g_current.load();
    if (current && current->settings == settings) {
      current->utc_offset.store(utc_offset_now());
      for (int s = 1; s <= kMaxSignal; ++s) {
        if (!(needed & ~current->rendered & signal_bit(s))) continue;
        render_signal(current->signal[s], s, settings.options);
        current->rendered |= signal_bit(s);
      }
      return;
    }
    Prepared& p = current == &g_sets[0] ? g_sets[1] : g_sets[0];
    needed |= current ? current->rendered : 0;
    p.rendered = 0;
    for (int s = 1; s <= kMaxSignal; ++s) {
      p.signal[s].present = false;
      if (!(needed & signal_bit(s))) continue;
      render_signal(p.signal[s], s, settings.options);
      p.rendered |= signal_bit(s);
    }
    p.process.present = false;
    if (std::optional<std::string> name = process_name()) {
      std::string pid = std::to_string(::getpid());
      intptr_t inserts[QX_MSG_INSERTS] = {reinterpret_cast<intptr_t>(name->c_str()), ::getpid()};
      render(p.process, kProcessName, settings.options + 2, inserts, __LINE__, pid);
    }
    const char* facility = reinterpret_cast<const char*>(qx::msg::facility_record(qx::msg::facility_of(kSignalCaught)));
    std::string ident = qxsvc::visible(facility ? std::string(facility, strnlen(facility, 12)) : std::string("QX"));
    qx::copy_text(p.ident, sizeof p.ident, ident);
    int severity = qx::msg::severity_of(kSignalCaught);
    p.severity = severity < qx::msg::kLetteredSeverities ? qx::msg::kSeverityLetters[severity] : '?';
    p.priority = LOG_USER | priority_of(p.severity);
    p.settings = settings;
    p.utc_offset.store(utc_offset_now());
    g_current.store(&p);
  } catch (...) {
    // Without memory the previous rendering stays in force.
  }
}

void emit_signal_report(int signum) noexcept {
  const Prepared* p = g_current.load();
  if (!p || !in_range(signum)) return;
  SafeText<24> pid;
  pid.add_number(::getpid());
  timespec clock{};
  ::clock_gettime(CLOCK_REALTIME, &clock);
  Now now{civil_time(static_cast<int64_t>(clock.tv_sec) + p->utc_offset.load()), clock.tv_nsec / 1'000'000, pid.data(),
          pid.size()};
  emit(*p, p->signal[signum], now);
  emit(*p, p->process, now);
}

}  // namespace qx::sig
