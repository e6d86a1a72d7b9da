{ a brace comment
  over two lines }
(* a parenthesis
   comment *)
begin
  // a line comment
  Print('one'); { inline } Print('two'); (* inline *) Print('three'); // end
end.
