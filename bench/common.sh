# Sourced by the shell benchmarks.
#
# Common set-up: the binary from the build folder given as first argument ($sorvel), a scratch
# folder ($work) removed at exit with every background job, and a HOME inside it so the real
# home is never touched.
build=${1:-build}
sorvel=$(realpath "$build/src/main/sorvel")
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home NO_COLOR=1
unset XDG_DATA_HOME
mkdir -p "$HOME"

# Benchmarks that compare against nginx serving the same bytes from a folder call:
# start_static_nginx <root> <work-dir> <types-block>: starts nginx in the background as a job of
# the calling shell (so its exit trap stops it), with one worker per processor, and sets
# nginx_port to the loopback port it listens on.
start_static_nginx() {
  local root=$1 dir=$2 types=$3
  nginx_port=$((20000 + RANDOM % 20000))
  mkdir -p "$dir"
  cat >"$dir/nginx.conf" <<CONF
daemon off;
worker_processes $(nproc);
error_log $dir/error.log;
pid $dir/nginx.pid;
events { worker_connections 1024; }
http {
  access_log off;
  $types
  client_body_temp_path $dir; proxy_temp_path $dir; fastcgi_temp_path $dir;
  uwsgi_temp_path $dir; scgi_temp_path $dir;
  server { listen 127.0.0.1:$nginx_port; root $root; }
}
CONF
  # Started as root, nginx serves from unprivileged workers: they must be able to read the files.
  chmod a+rx "$work"
  chmod -R a+rX "$root"
  nginx -c "$dir/nginx.conf" -p "$dir" &
  sleep 0.5
}
