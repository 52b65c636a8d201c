// The note under a text field that has reached the most it holds: a field's limit is kept by its
// maxLength, so without a word the typing would just stop. The limits suit what each field holds.

/** How many characters each kind of free text holds. */
export const TEXT_LIMITS = {
  /** A vessel's, a device's or a person's name: fits a menu line and a card's heading. */
  name: 60,
  /** An e-mail address (the longest a mail system takes). */
  email: 254,
  /** A note or a short description. */
  note: 500,
  /** A letter to support: a report, a reply. */
  letter: 5000,
} as const;

export const limitReached = (max: number) => `That is the limit: ${max} characters.`;

export function LimitNote({length, max}: {length: number; max: number}) {
  if (length < max) return null;
  return (
    <p className="limit-note" role="status">
      {limitReached(max)}
    </p>
  );
}
