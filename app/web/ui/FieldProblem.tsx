// Why a field cannot take what it holds, on a line of its own right under the field: the field is
// marked invalid and described by it (`fieldProblemProps`), and the text typed stays as it was.

export function FieldProblem({id, problem}: {id: string; problem: string | null | undefined}) {
  if (!problem) return null;
  return (
    <p id={id} className="field-problem" role="alert">
      {problem}
    </p>
  );
}

/** The field's side of it: invalid, and described by the problem's line, while there is one. */
export function fieldProblemProps(id: string, problem: string | null | undefined) {
  return problem ? {'aria-invalid': true, 'aria-describedby': id} : {};
}
