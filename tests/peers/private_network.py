"""Runs a command in a network of its own: a new network namespace in which
only loopback is up, and a private /etc/hosts that names the test hosts
below. Names resolve there from that file alone (nothing can reach a name
server), and whatever the command connects to is on this machine or
nowhere: an address outside loopback has no route, so a connect to it
fails at once.

    private_network.py COMMAND...

The exit status is the command's. Needs root (unshare -n -m), as CI has.
"""

import os
import subprocess
import sys
import tempfile

# Servers started inside listen on 127.0.0.1; these names all lead there.
LOOPBACK_NAMES = ('proxy.test', 'files.test', 'other.test', 'a.files.test',
                  # An absolute name, as a resolver asking a name server
                  # takes it; a hosts file holds it as it is written.
                  'localhost.')
# A documentation address (RFC 5737): no route leads to it in the
# namespace, so connecting fails before any packet could go out.
UNREACHABLE_NAME = 'unreachable.test'
UNREACHABLE_ADDRESS = '192.0.2.1'

# Inside: loopback up, and the hosts file in place of the machine's. A
# root without /etc/hosts (a bare chroot) has nothing to bind over: /etc
# is then seen through an overlay that adds one, in memory.
INSIDE = """
set -e
ip link set lo up
if [ -e /etc/hosts ]; then
  mount --bind "$1" /etc/hosts
else
  layer=$(mktemp -d)
  mount -t tmpfs tmpfs "$layer"
  mkdir "$layer/upper" "$layer/work"
  cp "$1" "$layer/upper/hosts"
  mount -t overlay overlay -o "lowerdir=/etc,upperdir=$layer/upper,workdir=$layer/work" /etc
fi
shift
exec "$@"
"""


def hosts_file_text():
    return (f'127.0.0.1 localhost {" ".join(LOOPBACK_NAMES)}\n'
            f'::1 localhost ip6-localhost\n'
            f'{UNREACHABLE_ADDRESS} {UNREACHABLE_NAME}\n')


def main(command):
    if not command:
        sys.exit(__doc__)
    with tempfile.NamedTemporaryFile('w', prefix='tolvanix-hosts-',
                                     suffix='.txt') as hosts:
        hosts.write(hosts_file_text())
        hosts.flush()
        os.chmod(hosts.name, 0o644)
        env = dict(os.environ, TOLVANIX_PRIVATE_NETWORK='1')
        return subprocess.run(
            ['unshare', '-n', '-m', '--propagation', 'private',
             'sh', '-c', INSIDE, 'sh', hosts.name, *command],
            env=env).returncode


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
