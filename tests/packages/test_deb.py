"""The Debian package as built: what it holds, what it asks of the system,
and the menu entry, AppStream file and man pages checked by Debian's own
validators as they come out of the package."""

import gzip
import os
import re
import shutil
import subprocess
import tarfile
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import packages
from packages import APP_ID, DEB_FILES, check_output, run

deb = None
root = None  # the package's files, unpacked


def setUpModule():
    global deb, root
    deb = packages.deb_path()
    root = tempfile.mkdtemp(prefix='tolvanix-deb-')
    unittest.addModuleCleanup(shutil.rmtree, root, True)
    check_output('dpkg-deb', '--extract', deb, root)


def field(name):
    return check_output('dpkg-deb', '--field', deb, name).strip()


def relations(name):
    """A relation field as a list of alternatives' package names."""
    text = field(name)
    return [[re.match(r'\s*([^\s(]+)', alt).group(1) for alt in item.split('|')]
            for item in text.split(',') if item.strip()]


class ContentsTest(unittest.TestCase):
    maxDiff = None

    def test_the_file_name_and_control_fields(self):
        arch = check_output('dpkg', '--print-architecture').strip()
        self.assertEqual(os.path.basename(deb), f'tolvanix_{packages.VERSION}_{arch}.deb')
        for name, value in (('Package', 'tolvanix'), ('Version', packages.VERSION),
                            ('Architecture', arch), ('Section', 'net'),
                            ('Priority', 'optional'), ('Homepage', 'http://tolvanix.org/')):
            with self.subTest(field=name):
                self.assertEqual(field(name), value)
        self.assertRegex(field('Maintainer'), r'^[^<>]+ <[^@<>\s]+@[^@<>\s]+>$')
        summary, *long_lines = field('Description').splitlines()
        self.assertIn('size of a file on the web', summary)
        self.assertTrue(long_lines, 'no long description')

    def test_exactly_the_files_users_need_owned_by_root(self):
        listing = check_output('dpkg-deb', '--contents', deb)
        files, modes = set(), {}
        for line in listing.splitlines():
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            self.assertEqual(owner, 'root/root', line)
            path = path[1:]  # ./usr/... -> /usr/...
            if mode.startswith('-'):
                files.add(path)
                modes[path] = mode
            else:
                self.assertEqual(mode, 'drwxr-xr-x', line)
        self.assertEqual(files, DEB_FILES)
        for path in DEB_FILES:
            with self.subTest(path=path):
                wanted = '-rwxr-xr-x' if path.startswith('/usr/bin/') else '-rw-r--r--'
                self.assertEqual(modes[path], wanted)

    def test_the_programs_come_stripped(self):
        for name in ('tolvanix', 'tolvanix-size'):
            with self.subTest(program=name):
                kind = check_output('file', '--brief', os.path.join(root, 'usr/bin', name))
                self.assertIn('ELF 64-bit', kind)
                self.assertIn(', stripped', kind)

    def test_no_maintainer_scripts(self):
        # dpkg's triggers already refresh the menu, icon and man page caches.
        control = subprocess.run(['dpkg-deb', '--ctrl-tarfile', deb], stdin=subprocess.DEVNULL,
                                 capture_output=True, check=True).stdout
        with tempfile.TemporaryFile() as f:
            f.write(control)
            f.seek(0)
            with tarfile.open(fileobj=f) as tar:
                names = {os.path.normpath(m.name) for m in tar.getmembers() if m.isfile()}
        self.assertEqual(names, {'control', 'md5sums'})

    def test_dependencies(self):
        depends = relations('Depends')
        flat = {name for alternatives in depends for name in alternatives}
        # From the programs' libraries (dpkg-shlibdeps).
        for library in ('libc6', 'libstdc++6', 'libqt6core6', 'libqt6network6',
                        'libqt6widgets6', 'libqt6dbus6', 'libqt6keychain1'):
            with self.subTest(depends=library):
                self.assertIn(library, flat)
        # Loaded by name at run time: the xcb platform plugin's package, and
        # the library QtKeychain opens to reach a keyring.
        xcb = check_output('dpkg-query', '--search',
                           '/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so')
        self.assertIn([xcb.split(':', 1)[0]], depends)
        self.assertIn(['libsecret-1-0'], depends)
        # The keyring is recommended, never required.
        self.assertIn(['gnome-keyring', 'kwalletmanager'], relations('Recommends'))
        self.assertNotIn('gnome-keyring', flat)

    def test_md5sums_match_the_files(self):
        control = tempfile.mkdtemp(prefix='tolvanix-control-')
        self.addCleanup(shutil.rmtree, control, True)
        check_output('dpkg-deb', '--control', deb, control)
        with open(os.path.join(control, 'md5sums')) as f:
            listed = {line.split(None, 1)[1].strip() for line in f if line.strip()}
        self.assertEqual({'/' + path for path in listed}, DEB_FILES)
        check_output('md5sum', '--check', '--quiet', os.path.join(control, 'md5sums'), cwd=root)


class ValidatorsTest(unittest.TestCase):
    """As the distribution's tools see the packaged files."""

    def test_desktop_entry(self):
        path = os.path.join(root, f'usr/share/applications/{APP_ID}.desktop')
        done = run('desktop-file-validate', path)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        # Hints are advice (Network and Utility are both main categories, as
        # asked); errors and warnings fail.
        problems = [line for line in (done.stdout + done.stderr).splitlines()
                    if ': error: ' in line or ': warning: ' in line]
        self.assertEqual(problems, [])
        with open(path, encoding='utf-8') as f:
            entry = dict(line.rstrip('\n').split('=', 1) for line in f if '=' in line)
        self.assertEqual(entry['Exec'], 'tolvanix')
        self.assertEqual(entry['Icon'], 'tolvanix')
        self.assertEqual(entry['Categories'], 'Network;Utility;')

    def test_appstream_file(self):
        path = os.path.join(root, f'usr/share/metainfo/{APP_ID}.metainfo.xml')
        done = run('appstreamcli', 'validate', '--no-net', '--no-color', path)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        problems = [line for line in done.stdout.splitlines() if re.match(r'^[EW]: ', line)]
        self.assertEqual(problems, [])

        component = ElementTree.parse(path).getroot()
        self.assertEqual(component.findtext('id'), APP_ID)
        self.assertEqual(component.find('launchable').text, f'{APP_ID}.desktop')
        self.assertEqual(component.findtext('project_license'), 'MIT')
        self.assertEqual(component.find("url[@type='homepage']").text, 'http://tolvanix.org/')
        self.assertTrue(component.findtext('summary'))
        self.assertTrue(component.findall('description/p'))
        self.assertEqual([c.text for c in component.findall('categories/category')],
                         ['Network', 'Utility'])
        # A new version gets its release entry: the newest one is this one.
        self.assertEqual(component.find('releases/release').get('version'), packages.VERSION)

    def test_man_pages(self):
        for page in ('tolvanix', 'tolvanix-size'):
            with self.subTest(page=page):
                path = os.path.join(root, f'usr/share/man/man1/{page}.1.gz')
                with gzip.open(path, 'rt', encoding='utf-8') as f:
                    self.assertTrue(f.readline().startswith('.\\"'))
                done = run('man', '--warnings', '-l', path,
                           env=dict(os.environ, LC_ALL='C.UTF-8', MANWIDTH='80', MAN_KEEP_STDERR='1'))
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stderr, '')
                self.assertIn(page.upper(), done.stdout.splitlines()[0])

    def test_the_size_command_page_names_every_option(self):
        # Each option the command's usage text offers has its entry.
        with open(os.path.join(packages.SOURCE_DIR, 'src/cli/size_options.cpp'),
                  encoding='utf-8') as f:
            options = set(re.findall(r'--[a-z][a-z-]+', f.read()))
        path = os.path.join(root, 'usr/share/man/man1/tolvanix-size.1.gz')
        with gzip.open(path, 'rt', encoding='utf-8') as f:
            lines = f.read().replace('\\-', '-').splitlines()
        tags = [lines[i + 1] for i, line in enumerate(lines[:-1]) if line == '.TP']
        for option in sorted(options):
            with self.subTest(option=option):
                entry = re.compile(r'(?<![\w-])' + re.escape(option) + r'(?![\w-])')
                self.assertTrue(any(entry.search(tag) for tag in tags),
                                f'no entry for {option} among {tags}')

    def test_copyright(self):
        with open(os.path.join(root, 'usr/share/doc/tolvanix/copyright'), encoding='utf-8') as f:
            text = f.read()
        self.assertTrue(text.startswith(
            'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n'))
        self.assertIn('Copyright: 2026 the Tolvanix developers\nLicense: MIT\n', text)
        self.assertIn(' Permission is hereby granted, free of charge,', text)


if __name__ == '__main__':
    unittest.main()
