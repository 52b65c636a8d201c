// Writes url_vectors.json: how Node's own URL (a WHATWG URL Standard parser) reads each input.
// Run with: node make_url_vectors.mjs > url_vectors.json
const inputs = [
  // IPv4 notations
  "http://192.168.1.1/", "http://0xc0.0xa8.1.1:8080/x", "http://0300.0250.1.1/", "http://3232235777/",
  "http://192.168.257/", "http://192.11010049/", "http://0x7f.1/", "http://127.1/", "http://0x7f000001/",
  "http://10.0.0.1./", "http://0/", "http://0x/", "http://00/", "http://1.2.3.4.5/", "http://1..2/",
  "http://256.0.0.1/", "http://1.2.3.256/", "http://4294967295/", "http://4294967296/", "http://0xG/",
  "http://09/", "http://1.2.3.09/", "http://foo.09/", "http://foo.0x/", "http://1.2.3.0x1g/", "http://1.0x/",
  "http://999999999999999999999/", "http://0x100000000/", "http://10.0.0.1.x/", "http://x.10.0.0.1/",
  // IPv6
  "http://[::1]/", "http://[::1]:8080/", "http://[0:0:0:0:0:0:0:1]/", "http://[fe80::1]/", "http://[::ffff:192.168.1.1]/",
  "http://[1:0:0:2:0:0:0:3]/", "http://[1:2:3:4:5:6:7:8]/", "http://[::1", "http://[::1]x/", "http://[:::1]/",
  "http://[1:2:3:4:5:6:7:8:9]/", "http://[::1.2.3.]/", "http://[::256.0.0.1]/", "http://[fe80::1%25eth0]/",
  "http://[1::2::3]/", "http://[ABCD::EF]/",
  // domains and characters
  "HTTP://Example.COM/", "http://EXAMPLE.local:80/a", "http://hub.local:8722/api/hub/status", "http://a b/",
  "http://a<b/", "http://a^b/", "http://a|b/", "http://a%b/", "http://%41.com/", "http://a%2Fb/", "http://a%00b/",
  "http://exa\u0000mple/", "http://ex\tample.com/", " http://example.com/ ", "http://ex\nample/",
  "http://bücher.example/", "http://xn--bcher-kva.example/", "http://xn--/", "http://xn--a.example/",
  "http://.example/", "http://example../", "http://a..b/", "http://\u3002/", "http://ＥＸＡＭＰＬＥ.com/",
  "http://a\u00adb/", "http://\u200d/",
  // ports, userinfo, empty hosts
  "http://h:0/", "http://h:65535/", "http://h:65536/", "http://h:99999999999999999999/", "http://h:8a/",
  "http://h:/", "http://h:080/", "https://h:443/", "https://h:80/", "http://user:pa%20ss@10.0.0.1/",
  "http://user@10.0.0.1/", "http://:pw@10.0.0.1/", "http://a@b@10.0.0.1/", "http://us:er:pw@10.0.0.1/",
  "http://@10.0.0.1/", "http://user@/", "http:///x", "http://", "http:", "http:10.0.0.1/x", "http:\\\\10.0.0.1\\a\\b",
  "http://10.0.0.1\\x", "http://10.0.0.1?q=1#f", "http://:80/", "http://user:@h/",
  // paths, queries, fragments
  "http://h/a/../b/./c", "http://h/a/%2e%2E/b", "http://h/a b?c d#e f", "http://h/\"<>`{}^|", "http://h/?'\"<>",
  "http://h/ü?ü#ü", "http://h/a/..", "http://h/.", "http://h/a/.%2e/",
  // schemes and relative inputs
  "https://192.168.1.5/", "ftp://h/", "ws://h/", "file:///etc/hosts", "file://localhost/x", "file://h/x",
  "mailto:a@b", "foo://[::1/", "foo://a b/", "foo://h:99999/", "foo:/x", "1http://h/", "/relative", "relative",
  "", "http", "h.example/x", "//h/x", "javascript:alert(1)",
];
const out = [];
for (const input of inputs) {
  try {
    const u = new URL(input);
    out.push({ input, href: u.href, protocol: u.protocol, hostname: u.hostname, port: u.port,
               username: u.username, password: u.password });
  } catch (e) {
    out.push({ input, failure: true });
  }
}
process.stdout.write(JSON.stringify(out, null, 1) + "\n");
