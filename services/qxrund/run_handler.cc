/*
 * Admits a peer for the service's target user, then decodes one run request and runs its command
 * through /bin/sh as that user, with a built environment, waiting for it to end. admit runs first
 * and yields the identity that answer_request takes; both write to the service log and answer in
 * the text form "rc=N", with refusals adding " refused: " and the reason.
 */
#include "qxrund/run_handler.h"

#include <syslog.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "proc/child_wait.h"
#include "proc/process_start.h"
#include "proc/run_request.h"

namespace qxrund {

namespace {

// Shared by all handler threads, hence atomic; it numbers the started and ended log lines so the
// two can be paired.
std::atomic<unsigned long> request_count{0};

// For example, refused(EINVAL, "relative directory") gives "rc=22 refused: relative directory" on
// Linux.
std::string refused(int error, const std::string& why) { return "rc=" + std::to_string(error) + " refused: " + why; }

std::string who(const Peer& peer) {
  return "peer pid=" + std::to_string(peer.pid) + " uid=" + std::to_string(peer.uid);
}

// The command's environment is built here, never taken from the request or
// from the service's own environment.
std::vector<std::string> clean_environment(const qx::proc::UserIdentity& user) {
  return {"HOME=" + user.home, "USER=" + user.name, "LOGNAME=" + user.name,
          "SHELL=" + (user.shell.empty() ? std::string("/bin/sh") : user.shell),
          "PATH=/usr/local/bin:/usr/bin:/bin"};
}

int run_command(const Service& service, const qx::proc::UserIdentity& target,
                const qx::proc::RunRequest& request) {
  std::vector<std::string> env = clean_environment(target);
  std::vector<const char*> envp;
  for (const std::string& e : env) envp.push_back(e.c_str());
  envp.push_back(nullptr);
  // An empty directory in the request means the target's home.
  std::string directory = request.directory.empty() ? target.home : request.directory;

  qx::proc::StartRequest start;
  // "--": a command that starts with "-" or "+" is never read as options of the shell.
  start.argv = {"/bin/sh", "-c", "--", request.command};
  start.envp = envp.data();
  start.directory = directory.c_str();
  start.null_stdio = true;
  start.new_session = true;
  // The identity is switched only when the service is root and the target is not; otherwise admit
  // has already required the service to run as the target or as root.
  start.user = service.self_uid == 0 && target.uid != 0 ? &target : nullptr;
  qx::proc::Started started = qx::proc::start_process(start);
  // A start failure answers with its error number; otherwise the answer is what wait_child
  // reports, with no time limit.
  if (started.error) return started.error;
  return qx::proc::wait_child(started.pid, started.pidfd, QX_WAIT_FOREVER);
}

}  // namespace

// Checks run in this order: the target exists, the peer is root or the target, the service is root
// or the target, and the account has not expired. The first failure logs a warning and fills
// refusal. The peer check logs one reason but tells the peer only who may ask.
std::optional<qx::proc::UserIdentity> admit(const Service& service, const Peer& peer, std::string& refusal) {
  std::string head = who(peer) + " target=" + service.target_name + " refused: ";
  auto refuse = [&](int error, const std::string& why) -> std::optional<qx::proc::UserIdentity> {
    service.log->write(LOG_WARNING, head + why);
    refusal = refused(error, why);
    return std::nullopt;
  };
  std::optional<qx::proc::UserIdentity> target = qx::proc::user_by_name(service.target_name);
  if (!target) return refuse(ENOENT, "no such user " + service.target_name);
  if (peer.uid != 0 && peer.uid != target->uid) {
    service.log->write(LOG_WARNING, head + "neither root nor the target user");
    refusal = refused(EACCES, "only root or " + service.target_name + " may ask");
    return std::nullopt;
  }
  if (service.self_uid != 0 && service.self_uid != target->uid) {
    return refuse(EACCES, "this service runs as uid " + std::to_string(service.self_uid) + ", not as " +
                              service.target_name);
  }
  if (qx::proc::account_expired(target->name)) return refuse(EACCES, "account " + target->name + " expired");
  return target;
}

// Returns only after the command has ended, because run_command waits for it.
std::string answer_request(const Service& service, const Peer& peer, const qx::proc::UserIdentity& target,
                           const unsigned char* data, size_t size) {
  std::string head = who(peer) + " target=" + target.name;
  std::optional<qx::proc::RunRequest> request = qx::proc::decode_run_request(data, size);
  if (!request) {
    service.log->write(LOG_WARNING, head + " refused: malformed request of " + std::to_string(size) + " bytes");
    return refused(EINVAL, "malformed request");
  }
  // A relative directory would resolve against the service's own.
  if (!request->directory.empty() && request->directory[0] != '/') {
    service.log->write(LOG_WARNING, head + " refused: relative directory " + quoted(request->directory));
    return refused(EINVAL, "relative directory");
  }
  // Taken once so that both log lines of this request share the number.
  std::string number = "request " + std::to_string(++request_count);
  service.log->write(LOG_INFO, number + " started: " + head + " source=" +
                                   quoted(request->source_user + "@" + request->source_node) +
                                   " dir=" + quoted(request->directory) + " command=" + quoted(request->command));
  int rc = run_command(service, target, *request);
  service.log->write(LOG_INFO, number + " ended: rc=" + std::to_string(rc));
  // A run that started answers with the rc alone, without " refused".
  return "rc=" + std::to_string(rc);
}

}  // namespace qxrund
