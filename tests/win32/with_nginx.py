"""Runs a test program beside a real nginx on loopback, or cut off from
every network.

    with_nginx.py -- COMMAND...        nginx started first; its ports in
                                       TOLVANIX_NGINX_PORT (127.0.0.1 and
                                       ::1), TOLVANIX_NGINX_OTHER_PORT
                                       (127.0.0.1 only), TOLVANIX_NGINX_IPV6
    with_nginx.py --no-network -- COMMAND...
                                       under `unshare -n`, no nginx;
                                       TOLVANIX_NO_NETWORK=1

The exit status is the command's; 77 (a skip for ctest) when the network
cannot be cut off here. nginx is stopped by its process group, whatever
happens.
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'peers'))

SKIP = 77


def main(argv):
    no_network = '--no-network' in argv[:argv.index('--')] if '--' in argv else False
    if '--' not in argv:
        sys.exit(__doc__)
    command = argv[argv.index('--') + 1:]
    env = dict(os.environ)

    if no_network:
        probe = subprocess.run(['unshare', '-n', 'true'], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if probe.returncode != 0:
            print('skipped: cannot cut the network off with unshare -n '
                  '(needs root or user namespaces)')
            return SKIP
        env['TOLVANIX_NO_NETWORK'] = '1'
        return subprocess.run(['unshare', '-n', *command], env=env,
                              stdin=subprocess.DEVNULL).returncode

    import servers  # tests/peers: the same nginx the size command's tests use
    nginx = servers.Nginx()
    try:
        nginx.start()
        env.update(TOLVANIX_NGINX_PORT=str(nginx.port),
                   TOLVANIX_NGINX_OTHER_PORT=str(nginx.other_port),
                   TOLVANIX_NGINX_IPV6='1' if nginx.ipv6 else '0')
        return subprocess.run(command, env=env, stdin=subprocess.DEVNULL).returncode
    finally:
        nginx.stop()


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
