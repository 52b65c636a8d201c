// Whether an address is on the boat's LAN, as every program here judges it: private IPv4
// (10/8, 172.16/12, 192.168/16), the shared address space some boat routers and mesh links hand
// out (100.64/10), IPv4 link-local (169.254/16), IPv6 link-local (fe80::/10) and unique-local
// (fc00::/7), and this machine (127/8, ::1); an IPv4-mapped IPv6 address is judged by its IPv4
// address. Addresses are texts in their usual form: dotted decimal without leading zeros, or IPv6
// without brackets or zone. Anything else is not an address, and so not on the LAN.
// The twin of common/boat_lan.cpp; both are tested from common/testdata/lan_addresses.json.

/** The four bytes of a dotted-decimal IPv4 address, or null. */
export function dottedIpv4(text: string): number[] | null {
  const parts = text.split('.');
  if (parts.length !== 4 || !parts.every((p) => /^(0|[1-9]\d{0,2})$/.test(p) && Number(p) <= 255)) return null;
  return parts.map(Number);
}

function hexGroups(text: string): number[] | null {
  if (text === '') return [];
  const groups: number[] = [];
  const parts = text.split(':');
  for (const [i, part] of parts.entries()) {
    const v4 = i === parts.length - 1 && part.includes('.') ? dottedIpv4(part) : null;
    if (v4) {
      groups.push((v4[0] as number) * 256 + (v4[1] as number), (v4[2] as number) * 256 + (v4[3] as number));
    } else if (/^[0-9a-f]{1,4}$/i.test(part)) {
      groups.push(Number.parseInt(part, 16));
    } else {
      return null;
    }
  }
  return groups;
}

/** The sixteen bytes of an IPv6 address, or null. */
export function ipv6Bytes(text: string): number[] | null {
  const halves = text.split('::');
  if (halves.length > 2) return null;
  const head = hexGroups(halves[0] as string);
  const tail = halves.length === 2 ? hexGroups(halves[1] as string) : [];
  if (head === null || tail === null) return null;
  const missing = 8 - head.length - tail.length;
  if (halves.length === 2 ? missing < 1 : missing !== 0) return null;
  const groups = [...head, ...Array<number>(missing).fill(0), ...tail];
  return groups.flatMap((g) => [g >> 8, g & 0xff]);
}

function ipv4OnLan([a, b]: number[]): boolean {
  return (
    a === 10 ||
    a === 127 ||
    (a === 172 && (b as number) >= 16 && (b as number) <= 31) ||
    (a === 192 && b === 168) ||
    (a === 169 && b === 254) ||
    (a === 100 && (b as number) >= 64 && (b as number) <= 127)
  );
}

// An IPv4 address, or the one an IPv4-mapped IPv6 address stands for; the IPv6 bytes otherwise.
function classify(text: string): {v4: number[]} | {v6: number[]} | null {
  const v4 = dottedIpv4(text);
  if (v4) return {v4};
  const v6 = ipv6Bytes(text);
  if (!v6) return null;
  const mapped = v6.slice(0, 10).every((b) => b === 0) && v6[10] === 0xff && v6[11] === 0xff;
  return mapped ? {v4: v6.slice(12)} : {v6};
}

const isV6Loopback = (b: number[]) => b.slice(0, 15).every((x) => x === 0) && b[15] === 1;

export function isBoatLanAddress(text: string): boolean {
  const address = classify(text);
  if (address === null) return false;
  if ('v4' in address) return ipv4OnLan(address.v4);
  const [b0, b1] = address.v6 as [number, number];
  return isV6Loopback(address.v6) || (b0 & 0xfe) === 0xfc || (b0 === 0xfe && (b1 & 0xc0) === 0x80);
}

/** 127/8 and ::1, an IPv4-mapped address judged by its IPv4 address: this machine. */
export function isLoopbackAddress(text: string): boolean {
  const address = classify(text);
  if (address === null) return false;
  return 'v4' in address ? address.v4[0] === 127 : isV6Loopback(address.v6);
}
