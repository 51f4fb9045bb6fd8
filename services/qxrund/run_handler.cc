#include "qxrund/run_handler.h"

#include <syslog.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "proc/child_wait.h"
#include "proc/process_start.h"
#include "proc/run_request.h"

namespace qxrund {

namespace {

std::string refused(int error, const std::string& why) { return "rc=" + std::to_string(error) + " refused: " + why; }

// The command's environment is built here, never taken from the request or
// from the service's own environment.
std::vector<std::string> clean_environment(const qx::proc::UserIdentity& user) {
  return {"HOME=" + user.home, "USER=" + user.name, "LOGNAME=" + user.name,
          "SHELL=" + (user.shell.empty() ? std::string("/bin/sh") : user.shell),
          "PATH=/usr/local/bin:/usr/bin:/bin"};
}

int run_command(const Service& service, const qx::proc::RunRequest& request) {
  std::vector<std::string> env = clean_environment(service.target);
  std::vector<const char*> envp;
  for (const std::string& e : env) envp.push_back(e.c_str());
  envp.push_back(nullptr);
  std::string directory = request.directory.empty() ? service.target.home : request.directory;

  qx::proc::StartRequest start;
  start.argv = {"/bin/sh", "-c", request.command};
  start.envp = envp.data();
  start.directory = directory.c_str();
  start.null_stdio = true;
  start.new_session = true;
  start.user = service.switch_user ? &service.target : nullptr;
  qx::proc::Started started = qx::proc::start_process(start);
  if (started.error) return started.error;
  return qx::proc::wait_child(started.pid, started.pidfd, QX_WAIT_FOREVER);
}

}  // namespace

std::string answer_request(const Service& service, const Peer& peer, const unsigned char* data, size_t size) {
  std::string who = "peer pid=" + std::to_string(peer.pid) + " uid=" + std::to_string(peer.uid);
  if (peer.uid != 0 && peer.uid != service.target.uid) {
    service.log->write(LOG_WARNING, who + " target=" + service.target.name + " refused: neither root nor the target user");
    return refused(EACCES, "only root or " + service.target.name + " may ask");
  }
  std::optional<qx::proc::RunRequest> request = qx::proc::decode_run_request(data, size);
  if (!request) {
    service.log->write(LOG_WARNING, who + " target=" + service.target.name + " refused: malformed request of " +
                                        std::to_string(size) + " bytes");
    return refused(EINVAL, "malformed request");
  }
  int rc = run_command(service, *request);
  service.log->write(LOG_INFO, who + " source=" + request->source_user + "@" + request->source_node +
                                   " target=" + service.target.name + " dir=" + request->directory +
                                   " command=" + request->command + " rc=" + std::to_string(rc));
  return "rc=" + std::to_string(rc);
}

}  // namespace qxrund
