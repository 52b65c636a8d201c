// The note under a text field about the most it holds: a field's limit is kept by its maxLength,
// so without a word the typing would just stop. A long field counts its characters as it nears the
// limit, so the limit shows before it is reached; at the limit it says so. The limits suit what
// each field holds.

/** How many characters each kind of free text holds. */
export const TEXT_LIMITS = {
  /** A vessel's, a device's or a person's name: fits a menu line and a card's heading. */
  name: 60,
  /** An e-mail address (the longest a mail system takes). */
  email: 254,
  /** A note or a short description. */
  note: 500,
  /** A web address. */
  url: 2048,
  /** A host name or an address on the network (the longest a DNS name can be). */
  host: 253,
  /** A port number. */
  port: 5,
  /** A hardware (MAC) address written with its separators. */
  mac: 17,
  /** A Wi-Fi network's name. */
  ssid: 32,
  /** A WPA passphrase. */
  wifiKey: 63,
  /** A mobile network's access point name. */
  apn: 100,
  /** A device's sign-in name. */
  username: 64,
  /** A device's sign-in password: room for a long generated one. */
  password: 128,
  /** A SIM card's PIN. */
  pin: 8,
  /** A LoRa device's EUI: 16 hex digits, with or without separators. */
  devEui: 23,
  /** A LoRa application key: 32 hex digits. */
  appKey: 32,
  /** A small figure typed as text (a data plan, a day of the month). */
  figure: 8,
} as const;

export const limitReached = (max: number) => `That is the limit: ${max} characters.`;
export const charactersOf = (length: number, max: number) => `${length} of ${max} characters`;

/** Fields that hold this many characters or more count them from four fifths of the way. */
export const COUNTED_FROM = 30;

export interface LimitNoteProps {
  length: number;
  max: number;
  /** False for a field that shows its own count beside it (a chat's "n/2000"): only the limit is said. */
  counts?: boolean;
}

export function LimitNote({length, max, counts = true}: LimitNoteProps) {
  if (length >= max) {
    return (
      <p className="limit-note" role="status">
        {limitReached(max)}
      </p>
    );
  }
  // A short field (a port, a PIN) is read whole at a glance; counting it would only be noise.
  if (!counts || max < COUNTED_FROM || length < Math.ceil(max * 0.8)) return null;
  return <p className="limit-note">{charactersOf(length, max)}</p>;
}
