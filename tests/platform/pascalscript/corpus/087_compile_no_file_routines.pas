begin
  AssignFile('x', 'y');
end.
