#!/usr/bin/python3
"""vsftpd on loopback for tests, as a Linux host runs it: a stock build and
configuration, the served folder open to anonymous logins (any password).

Usage: vsftpd_server.py --root DIR [--tls off|reuse|no-reuse --cert PEM]

With TLS, the cipher list is widened as hosts serving TLS 1.2 clients do.
Writes its configuration into a folder of its own, starts vsftpd in the
foreground on a free port of 127.0.0.1, prints "PORT <n>" once it accepts
connections, and stops it (with every session it forked) when its
standard input closes or it is told to end. With --tls the server refuses
plain logins and plain data; "reuse" is vsftpd's default, which refuses a
data connection whose TLS session is not the control connection's.

vsftpd chroots anonymous sessions and drops to its "ftp" account, so it
runs as root; the served files are made readable to that account.
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile

from served_process import die_with_parent, free_port, serve





def open_to_everyone(top):
    """Read access for the account vsftpd serves as; write access stays."""
    for folder, subfolders, files in os.walk(top):
        os.chmod(folder, os.stat(folder).st_mode | 0o555)
        for name in files:
            path = os.path.join(folder, name)
            if not os.path.islink(path):
                os.chmod(path, os.stat(path).st_mode | 0o444)


def configuration(args, port, work):
    # Passive ports from a random stretch, so that servers of tests running
    # side by side rarely meet; vsftpd tries another port of the stretch
    # when one is taken.
    low = random.randrange(20000, 60000, 200)
    lines = [
        "listen=YES",
        "listen_ipv6=NO",
        "listen_address=127.0.0.1",
        "listen_port=%d" % port,
        "background=NO",
        "anonymous_enable=YES",
        "anon_root=%s" % os.path.abspath(args.root),
        "local_enable=NO",
        "write_enable=NO",
        "pasv_enable=YES",
        "pasv_min_port=%d" % low,
        "pasv_max_port=%d" % (low + 199),
        "secure_chroot_dir=%s" % os.path.join(work, "empty"),
        "xferlog_enable=NO",
        "syslog_enable=NO",
        "vsftpd_log_file=%s" % os.path.join(work, "vsftpd.log"),
    ]
    if args.tls != "off":
        lines += [
            "ssl_enable=YES",
            "allow_anon_ssl=YES",
            "force_anon_logins_ssl=YES",
            "force_anon_data_ssl=YES",
            "require_ssl_reuse=%s" % ("YES" if args.tls == "reuse" else "NO"),
            # vsftpd's built-in cipher list has nothing left in OpenSSL 3, so
            # a stock server speaks TLS 1.3 only; hosts that serve TLS 1.2
            # clients (Windows 10, Wine) widen it so.
            "ssl_ciphers=HIGH",
            "rsa_cert_file=%s" % args.cert,
            "rsa_private_key_file=%s" % args.cert,
        ]
    return "\n".join(lines) + "\n"




def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--tls", choices=["off", "reuse", "no-reuse"], default="off")
    parser.add_argument("--cert", help="PEM holding the certificate and its key")
    args = parser.parse_args()
    if args.tls != "off" and not args.cert:
        parser.error("--tls needs --cert")
    if os.geteuid() != 0:
        print("ERROR vsftpd serves anonymous sessions only when started as root", flush=True)
        sys.exit(1)
    vsftpd = shutil.which("vsftpd") or "/usr/sbin/vsftpd"

    work = tempfile.mkdtemp(prefix="kv-vsftpd-")
    # vsftpd's own empty folder must belong to root and be writable by no one.
    os.mkdir(os.path.join(work, "empty"), 0o555)
    open_to_everyone(args.root)
    port = free_port()
    config = os.path.join(work, "vsftpd.conf")
    with open(config, "w") as out:
        out.write(configuration(args, port, work))
    os.chmod(config, 0o600)

    server = subprocess.Popen([vsftpd, config], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              start_new_session=True, preexec_fn=die_with_parent)

    def why_ended():
        return server.stderr.read().decode(errors="replace").strip().replace("\n", " ")

    def kill_group():
        try:
            os.killpg(server.pid, signal.SIGKILL)
        except OSError:
            pass

    serve(server, port, work, "vsftpd", why_ended=why_ended, kill=kill_group)


if __name__ == "__main__":
    main()
